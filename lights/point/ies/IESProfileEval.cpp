// What the IES lights ask of a read profile: the candela value in a direction (three
// interpolation modes, with the profile's symmetries), the beam estimate for cone culling,
// points of the luminous shape and the profile block of the GPU record.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "lights/point/ies/IESProfile.h"

namespace QUtils {

namespace {

constexpr float RAD_TO_DEG = 57.295776f;
constexpr float PI_F = 3.14159265f;
constexpr float TWO_PI_F = 6.2831855f;

float clampUnit(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Index of the lower of the two entries around x: the first at or below the first entry, the
// last at or above the last, else found by bisection (lists of fewer than 3 entries give 0).
int lowerBracket(const float* a, int n, float x) {
    if (x <= a[0])
        return 0;
    if (x >= a[n - 1])
        return n - 1;
    if (n < 3)
        return 0;
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (x == a[mid])
            return mid;
        if (x < a[mid])
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// Linear weight of x between x0 and x1, kept within the span (no extrapolation past a table).
float spanWeight(float x, float x0, float x1) {
    const float span = x1 - x0;
    if (!(span > 1e-6f))
        return 0.0f;
    const float w = (x - x0) / span;
    return w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
}

// Through four knots, the query lying between the middle two: a quadratic curve with control
// points that keep the slopes of the neighbouring knots. Angles are reduced relative to the
// first knot into [0, 360).
float smoothCurve(float x, const float xs[4], const float ys[4]) {
    auto reduce = [&](float a) {
        const float d = a - xs[0];
        return d - 360.0f * std::floor(d / 360.0f);
    };
    const float xm = 0.0f, x0 = reduce(xs[1]), x1 = reduce(xs[2]), x2 = reduce(xs[3]), q = reduce(x);
    const float ym = ys[0], y0 = ys[1], y1 = ys[2], y2 = ys[3];
    if (x1 - x0 < 1e-5f)
        return y0;
    const float denominator = (x1 - xm) + (x2 - x0);
    if (!(denominator > 0.0f))
        return y0;
    const float N = (x1 - x0) / denominator;
    const float c0 = y0 + (y1 - ym) * N, c1 = y1 - (y2 - y0) * N;
    const float a0 = x0 + (x1 - xm) * N, a1 = x1 - (x2 - x0) * N;
    const float A = x0 + x1 - a0 - a1, B = (a0 + a1) * 0.5f - x0;
    float t;
    if (std::fabs(A) <= 1e-5f) {
        if (std::fabs(B) <= 1e-5f)
            return y0;
        t = (q - x0) / (2.0f * B);
    } else {
        const float root = B * B - (x0 - q) * A;
        if (root < 0.0f)
            return y0;
        t = (std::sqrt(root) - B) / A;
    }
    return lerp(lerp(y0, c0, t), lerp(c1, y1, t), t);
}

bool nearHalfTurns(float last) {
    for (float a : {90.0f, 180.0f, 270.0f, 360.0f})
        if (std::fabs(last - a) <= 1e-6f)
            return true;
    return false;
}

// The beam estimate's direction generator: a 48-bit state stepped by a linear congruence
// perturbed by the bits of a sine.
class DirectionGenerator {
public:
    explicit DirectionGenerator(uint64_t seed) : state(step(seed)) {}
    float next() {
        state = step(state);
        return float(double(state >> 18) / double(1u << 30));
    }

private:
    static uint64_t step(uint64_t s) {
        const uint64_t t = 0x5DEECE66DULL * s + 11u;
        const double sine = std::sin(double(int64_t(t) >> 16));
        uint64_t bits;
        std::memcpy(&bits, &sine, sizeof bits);
        return (t + (bits >> 32)) & ((1ULL << 48) - 1);
    }
    uint64_t state;
};

struct BeamEntry {
    float x, y, z, value;
};

}  // namespace

IESProfile::Knot IESProfile::horizontalKnot(int k) const {
    const int last = numHorizontal - 1;
    if (k < 0) {
        const int i = last > 0 ? 1 : 0;
        return {i, -horizontalAngles[i]};
    }
    if (k <= last)
        return {k, horizontalAngles[k]};
    const int past = k - last;
    if (last == 0)
        return {0, horizontalAngles[0]};
    if (nearHalfTurns(lastHorizontal)) {
        // A mirrored profile continues into its own columns, reflected at the last angle.
        const int i = std::max(0, last - past);
        return {i, 2.0f * lastHorizontal - horizontalAngles[i]};
    }
    if (past == 1)
        return {0, 360.0f};
    const int i = std::min(past - 1, last);
    return {i, horizontalAngles[i] + 360.0f};
}

IESProfile::Knot IESProfile::verticalKnot(int k) const {
    const int i = k < 0 ? 0 : (k >= numVertical ? numVertical - 1 : k);
    return {i, verticalAngles[i]};
}

float IESProfile::horizontalAt(float h, int hi, int v, bool smoothAxis) const {
    if (!smoothAxis) {
        const Knot next = horizontalKnot(hi + 1);
        const float w = numHorizontal > 1 ? spanWeight(h, horizontalAngles[hi], next.angle) : 0.0f;
        return lerp(sample(hi, v), sample(next.index, v), w);
    }
    float xs[4], ys[4];
    for (int k = 0; k < 4; ++k) {
        const Knot knot = horizontalKnot(hi - 1 + k);
        xs[k] = knot.angle;
        ys[k] = sample(knot.index, v);
    }
    return smoothCurve(h, xs, ys);
}

float IESProfile::bilinear(float h, float v, int hi, int vi) const {
    const Knot up = verticalKnot(vi + 1);
    const float w = spanWeight(v, verticalAngles[vi], up.angle);
    return lerp(horizontalAt(h, hi, vi, false), horizontalAt(h, hi, up.index, false), w);
}

float IESProfile::smooth(float h, float v, int hi, int vi) const {
    const bool smoothH = numHorizontal >= 4, smoothV = numVertical >= 4;
    if (!smoothH && !smoothV)
        return bilinear(h, v, hi, vi);
    if (!smoothV) {
        const Knot up = verticalKnot(vi + 1);
        const float w = spanWeight(v, verticalAngles[vi], up.angle);
        return lerp(horizontalAt(h, hi, vi, true), horizontalAt(h, hi, up.index, true), w);
    }
    float xs[4], ys[4];
    for (int k = 0; k < 4; ++k) {
        const Knot knot = verticalKnot(vi - 1 + k);
        xs[k] = knot.angle;
        ys[k] = horizontalAt(h, hi, knot.index, smoothH);
    }
    return smoothCurve(v, xs, ys);
}

float IESProfile::getCandela(const Vector& L, int mode, bool cutUpper) const {
    if (!candela || photometricType < 1 || photometricType > 3)
        return 1.0f;
    float h, v;
    // A type A or B profile given for one lateral half (0 to 90 degrees) is the same on the
    // other side: it folds on the sideways axis, x for type A and y for type B.
    if (photometricType == 3) {
        h = std::atan2(mirrorA ? std::fabs(L.x) : L.x, -L.z);
        v = std::asin(clampUnit(L.y));
    } else if (photometricType == 2) {
        h = std::atan2(mirrorA ? std::fabs(L.y) : L.y, -L.z);
        v = std::asin(clampUnit(L.x));
    } else {
        if (L.z > 0.0f && cutUpper)
            return 0.0f;
        if (rotational)
            h = 0.0f;
        else if (horizontalOffset != 0.0f)
            // A half circle from 90 to 270 degrees: the other half is its mirror image.
            h = std::atan2(L.y, -std::fabs(L.x));
        else
            h = std::atan2(mirrorA ? std::fabs(L.y) : L.y, mirrorB ? std::fabs(L.x) : L.x) * horizontalScale;
        if (h < 0.0f)
            h += TWO_PI_F;
        v = std::acos(clampUnit(-L.z));
    }
    h *= RAD_TO_DEG;
    v *= RAD_TO_DEG;
    const int hi = lowerBracket(horizontalAngles, numHorizontal, h);
    const int vi = lowerBracket(verticalAngles, numVertical, v);
    float value;
    if (mode == 0)
        value = sample(hi, vi);
    else if (mode == 1)
        value = bilinear(h, v, hi, vi);
    else
        value = smooth(h, v, hi, vi);
    return std::max(0.0f, value) / PI_F;
}

// A flat or top-hat profile (every lit direction as bright as the dimmest) has no part brighter
// than the rest to bound a beam: taking its smallest value away would darken it all. It offers
// no cone (a full turn) and takes nothing away.
float IESProfile::noBeam(float& cullRatio, float& minCandela) {
    cullRatio = 1.0f;
    minCandela = 0.0f;
    return 6.2831855f;
}

float IESProfile::estimateBeam(float threshold, float& cullRatio, float& minCandela) const {
    constexpr int COUNT = 10000;
    BeamEntry* entries = static_cast<BeamEntry*>(::operator new(COUNT * sizeof(BeamEntry)));
    DirectionGenerator random(42);
    float smallest = 1e18f, plainLow = 1e18f, plainHigh = 0.0f;
    for (int i = 0; i < COUNT; ++i) {
        const float u1 = random.next(), u2 = random.next();
        const float z = 2.0f * u1 - 1.0f;
        const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        const float phi = TWO_PI_F * u2;
        BeamEntry& e = entries[i];
        e.x = r * std::cos(phi);
        e.y = r * std::sin(phi);
        e.z = z;
        e.value = getCandela(Vector(e.x, e.y, e.z), 2, true);
        if (e.value > 0.0f && e.value < smallest)
            smallest = e.value;
        // Flatness is judged on the table's own values, which the smooth curve overshoots.
        const float plain = getCandela(Vector(e.x, e.y, e.z), 1, true);
        if (plain > 0.0f) {
            plainLow = std::min(plainLow, plain);
            plainHigh = std::max(plainHigh, plain);
        }
    }
    if (!(plainLow < plainHigh)) {
        ::operator delete(entries);
        return noBeam(cullRatio, minCandela);
    }
    // No lit direction at all: nothing to take away.
    minCandela = smallest < 1e18f ? smallest : 0.0f;
    std::sort(entries, entries + COUNT, [](const BeamEntry& a, const BeamEntry& b) { return a.z < b.z; });
    double peak = 0.0, total = 0.0, removed = 0.0;
    for (int i = 0; i < COUNT; ++i) {
        const float above = std::max(0.0f, entries[i].value - minCandela);
        removed += double(entries[i].value - above);
        total += double(above);
        peak = std::max(peak, double(above));
        entries[i].value = above;
    }
    if (!(peak > 0.0)) {
        ::operator delete(entries);
        return noBeam(cullRatio, minCandela);
    }
    int s = COUNT - 1;
    while (s > 0 && !(double(entries[s].value) > double(threshold) * peak))
        --s;
    double inCone = 0.0;
    for (int i = 0; i <= s; ++i)
        inCone += double(entries[i].value);
    if (s == 0)
        s = 1;
    const float angle = 2.0f * std::acos(clampUnit(-entries[s - 1].z));
    cullRatio = inCone > 0.0 ? float((total + removed) / inCone) : 1.0f;
    ::operator delete(entries);
    return angle;
}

Vector IESProfile::sampleShapePoint(float a, float b, float divisor) const {
    const float w = width, l = length, h = height;
    const float phiB = TWO_PI_F * b, phiA = TWO_PI_F * a;
    const float rho = std::sqrt(a);
    const float z0 = 2.0f * a - 1.0f, sigma = std::sqrt(std::max(0.0f, 1.0f - z0 * z0));
    Vector p;
    switch (shapeCode) {
        case 1: p = Vector((a - 0.5f) * w, (b - 0.5f) * l, 0.0f); break;
        case 2: p = Vector(std::cos(phiB) * rho, std::sin(phiB) * rho, 0.0f) * (-w / 2.0f); break;
        case 3: p = Vector(std::cos(phiB) * sigma, std::sin(phiB) * sigma, z0) * (-w / 2.0f); break;
        case 4: p = Vector(std::cos(phiA) * (-w / 2.0f), std::sin(phiA) * (-w / 2.0f), (b - 0.5f) * h); break;
        case 5: p = Vector(std::cos(phiA) * (-h / 2.0f), (b - 0.5f) * l, std::sin(phiA) * (-h / 2.0f)); break;
        case 6: p = Vector((b - 0.5f) * w, std::cos(phiA) * (-h / 2.0f), std::sin(phiA) * (-h / 2.0f)); break;
        case 7: p = Vector(std::cos(phiB) * rho * (-w / 2.0f), std::sin(phiB) * rho * (l / 2.0f), 0.0f); break;
        case 8: p = Vector(std::cos(phiB) * rho * (w / 2.0f), std::sin(phiB) * rho * (-l / 2.0f), 0.0f); break;
        case 9:
            p = Vector(std::cos(phiB) * sigma * (-w / 2.0f), std::sin(phiB) * sigma * (l / 2.0f), z0 * (-h / 2.0f));
            break;
        case 10:
            p = Vector(std::cos(phiB) * sigma * (w / 2.0f), std::sin(phiB) * sigma * (-l / 2.0f), z0 * (-h / 2.0f));
            break;
        default: break;
    }
    if (unitsType == 1)
        p *= 0.3048f;
    return divisor > 0.0f ? p / divisor : p;
}

namespace {

int lookupSize(int n, int fine) { return n < 30 ? 30 : fine; }

}  // namespace

int IESProfile::profileBlockWords() const {
    const int lookups = lookupSize(numHorizontal, 360) + lookupSize(numVertical, 180);
    if (!candela)
        return 17;
    return 23 + numHorizontal + numVertical + numHorizontal * numVertical + lookups;
}

void IESProfile::buildRTProfileBlock(RTLightRecord* record, int start) const {
    const int words = start + profileBlockWords();
    float* block = static_cast<float*>(::operator new(size_t(words) * sizeof(float)));
    std::memset(block, 0, size_t(words) * sizeof(float));
    record->data = block;
    record->size = words * int(sizeof(float));
    const int nH = candela ? numHorizontal : 0, nV = candela ? numVertical : 0;
    const int lookupH = lookupSize(numHorizontal, 360), lookupV = lookupSize(numVertical, 180);
    const int anglesH = start + 23, anglesV = anglesH + nH, table = anglesV + nV;
    const int tableH = table + nH * nV, tableV = tableH + lookupH;
    const float header[] = {float(photometricType), float(numHorizontal), float(numVertical), float(anglesH),
                            float(anglesV), float(table), 23.0f, mirrorA ? 1.0f : 0.0f, mirrorB ? 1.0f : 0.0f,
                            rotational ? 1.0f : 0.0f, horizontalOffset, horizontalScale, lastHorizontal,
                            float(tableH), float(tableV), float(lookupH), float(lookupV), candela ? 1.0f : 0.0f,
                            float(shapeCode), length, width, height, float(unitsType)};
    float* out = block + start;
    if (!candela) {
        std::memcpy(out, header, 17 * sizeof(float));
        return;
    }
    std::memcpy(out, header, sizeof header);
    std::memcpy(block + anglesH, horizontalAngles, size_t(nH) * sizeof(float));
    std::memcpy(block + anglesV, verticalAngles, size_t(nV) * sizeof(float));
    std::memcpy(block + table, candela, size_t(nH) * size_t(nV) * sizeof(float));
    for (int i = 0; i < lookupH; ++i)
        block[tableH + i] = float(lowerBracket(horizontalAngles, nH, float(i) / float(lookupH) * 360.0f));
    for (int i = 0; i < lookupV; ++i)
        block[tableV + i] = float(lowerBracket(verticalAngles, nV, float(i) / float(lookupV) * 180.0f));
}

}  // namespace QUtils
