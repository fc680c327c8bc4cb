#include "framework/texture/MappedPlacement.h"

#include <climits>
#include <cmath>

#include "framework/texture/TileJitter.h"

using namespace QUtils;

namespace {

// Products in double precision, rounded back to single.
inline float productD(float a, float b) { return float(double(a) * double(b)); }

// The integer tile of a coordinate; false when it has none.
bool tileOf(float x, int& tile) {
    const double f = std::floor(double(x));
    if (!(f >= double(INT_MIN) && f <= double(INT_MAX))) return false;
    tile = int(f);
    return true;
}

double noiseOctaveSum(const PerlinNoise& noise, const NoiseParams& params, const UVNoiseSettings& s, float coord) {
    float sum = 0.0f;
    float k = 1.0f;
    float levels = s.levels;
    while (levels >= 1.0f) {
        sum = sum + float(noise.noise(params, 0.0, double(coord * k), double(s.phase * k))) * s.amount / k;
        k = 2.0f * k;
        levels = levels - 1.0f;
        // Past the float range every further octave samples noise at infinity, which is 0.
        if (std::isinf(k)) break;
    }
    if (levels > 0.0f && levels < 1.0f)
        sum = sum + levels * float(noise.noise(params, 0.0, double(coord * k), double(s.phase * k))) / k;
    return sum;
}

}  // namespace

void applyCropPlacement(const SectorPlacement& s, Vector& uvw, Vector& duvw) {
    const float offsetU = uvw.x + s.u / s.w;
    const float offsetV = uvw.y + (1.0f - s.v - s.h) / s.h;
    uvw.x = productD(s.w, offsetU);
    uvw.y = productD(s.h, offsetV);
    duvw.x = productD(s.w, duvw.x);
    duvw.y = productD(s.h, duvw.y);
}

bool applyPlacePlacement(const SectorPlacement& s, Vector& uvw, Vector& duvw) {
    int tileX, tileY;
    if (!tileOf(uvw.x, tileX) || !tileOf(uvw.y, tileY)) return false;
    float x = uvw.x, y = uvw.y;
    if (s.tileU) x = x - float(tileX);
    if (s.tileV) y = y - float(tileY);

    // The jittered corner lives only in this evaluation; jitter 0 moves nothing.
    float cornerU = s.u, cornerV = s.v;
    if (s.jitter != 0.0f) {
        const TileJitter r = getTileJitter(tileX, tileY);
        const float ju = (1.0f - s.w) * s.jitter * r.r1;
        const float jv = s.jitter * (1.0f - s.h) * r.r2;
        if (ju != 0.0f) cornerU = ju;
        if (jv != 0.0f) cornerV = jv;
    }

    const float bottom = 1.0f - cornerV - s.h;
    if (!(cornerU <= x && x <= cornerU + s.w && bottom <= y && y <= 1.0f - cornerV)) return false;

    const float invW = 1.0f / s.w, invH = 1.0f / s.h;
    uvw.x = productD(x - cornerU, invW);
    uvw.y = productD(y - bottom, invH);
    duvw.x = productD(duvw.x, invW);
    duvw.y = productD(duvw.y, invH);
    return true;
}

void applyUVNoise(const PerlinNoise& noise, const NoiseParams& params, const UVNoiseSettings& s, Vector& uvw) {
    uvw.x = uvw.x + std::fabs(float(noiseOctaveSum(noise, params, s, uvw.y)) / 25.0f);
    uvw.y = uvw.y + std::fabs(float(noiseOctaveSum(noise, params, s, uvw.x)) / 25.0f);
    if (uvw.x > 1.0f) uvw.x = uvw.x - std::floor(uvw.x);
    if (uvw.y > 1.0f) uvw.y = uvw.y - std::floor(uvw.y);
}

Matrix normalizedInverseBasis(const Matrix& basis) {
    const Vector& c0 = basis[0];
    const Vector& c1 = basis[1];
    const Vector& c2 = basis[2];
    // Cofactor rows in double: row i of the inverse is (c(i+1) x c(i+2)) / det.
    const double r[3][3] = {
        {double(c1.y) * c2.z - double(c1.z) * c2.y, double(c1.z) * c2.x - double(c1.x) * c2.z, double(c1.x) * c2.y - double(c1.y) * c2.x},
        {double(c2.y) * c0.z - double(c2.z) * c0.y, double(c2.z) * c0.x - double(c2.x) * c0.z, double(c2.x) * c0.y - double(c2.y) * c0.x},
        {double(c0.y) * c1.z - double(c0.z) * c1.y, double(c0.z) * c1.x - double(c0.x) * c1.z, double(c0.x) * c1.y - double(c0.y) * c1.x}};
    const double det = double(c2.x) * r[2][0] + double(c2.y) * r[2][1] + double(c2.z) * r[2][2];
    Matrix inv(0.0f);
    // The division is in single precision: a determinant that rounds to 0 there, or one so
    // small that the quotients overflow, is as singular as 0.
    const float detF = float(det);
    if (detF == 0.0f) return inv;
    for (int col = 0; col < 3; col++) {
        inv[col] = Vector(float(r[0][col]) / detF, float(r[1][col]) / detF, float(r[2][col]) / detF);
        if (!std::isfinite(inv[col].x) || !std::isfinite(inv[col].y) || !std::isfinite(inv[col].z)) return Matrix(0.0f);
        if (inv[col].length() > 1e-12f) inv[col].makeNormalized();
    }
    return inv;
}
