// Value types that cross the plug-in boundary: colours, single-precision vectors, matrices and
// transforms, and the double-precision points and transforms of world space.
// Header-only and inline. Every operation is written out step by step (no fused operations), so
// results are the same in every library that includes it.
#pragma once

#include <cmath>

namespace QUtils {

struct Vector {
    float x, y, z;

    Vector() : x(0.0f), y(0.0f), z(0.0f) {}
    Vector(float x, float y, float z) : x(x), y(y), z(z) {}

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    Vector operator-() const { return Vector(-x, -y, -z); }
    Vector& operator+=(const Vector& b) { x += b.x; y += b.y; z += b.z; return *this; }
    Vector& operator-=(const Vector& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    Vector& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    float lengthSqr() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(lengthSqr()); }
    // Unit vector in the same direction; a zero vector stays zero.
    void makeNormalized() {
        float len = length();
        if (len > 0.0f) *this /= len;
    }
};

inline Vector operator+(const Vector& a, const Vector& b) { return Vector(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector operator-(const Vector& a, const Vector& b) { return Vector(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector operator*(const Vector& a, float s) { return Vector(a.x * s, a.y * s, a.z * s); }
inline Vector operator*(float s, const Vector& a) { return Vector(a.x * s, a.y * s, a.z * s); }
inline Vector operator/(const Vector& a, float s) { return Vector(a.x / s, a.y / s, a.z / s); }
inline bool operator==(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const Vector& a, const Vector& b) { return !(a == b); }
// Component-wise product.
inline Vector mul(const Vector& a, const Vector& b) { return Vector(a.x * b.x, a.y * b.y, a.z * b.z); }
inline float dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector cross(const Vector& a, const Vector& b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float length(const Vector& a) { return a.length(); }
inline bool isFinite(const Vector& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
inline Vector normalize(const Vector& a) {
    Vector r = a;
    r.makeNormalized();
    return r;
}

struct Color {
    float r, g, b;

    Color() : r(0.0f), g(0.0f), b(0.0f) {}
    Color(float r, float g, float b) : r(r), g(g), b(b) {}

    float& operator[](int i) { return (&r)[i]; }
    float operator[](int i) const { return (&r)[i]; }

    Color& operator+=(const Color& c) { r += c.r; g += c.g; b += c.b; return *this; }
    Color& operator-=(const Color& c) { r -= c.r; g -= c.g; b -= c.b; return *this; }
    Color& operator*=(const Color& c) { r *= c.r; g *= c.g; b *= c.b; return *this; }
    Color& operator*=(float s) { r *= s; g *= s; b *= s; return *this; }
    Color& operator/=(float s) { r /= s; g /= s; b /= s; return *this; }

    // (r + g + b) / 3, the intensity that textures and lights use.
    float intensity() const { return (r + g + b) / 3.0f; }
    float maxComponent() const { return r > g ? (r > b ? r : b) : (g > b ? g : b); }
};

inline Color operator+(const Color& a, const Color& b) { return Color(a.r + b.r, a.g + b.g, a.b + b.b); }
inline Color operator-(const Color& a, const Color& b) { return Color(a.r - b.r, a.g - b.g, a.b - b.b); }
inline Color operator*(const Color& a, const Color& b) { return Color(a.r * b.r, a.g * b.g, a.b * b.b); }
inline Color operator*(const Color& a, float s) { return Color(a.r * s, a.g * s, a.b * s); }
inline Color operator*(float s, const Color& a) { return Color(a.r * s, a.g * s, a.b * s); }
inline Color operator/(const Color& a, float s) { return Color(a.r / s, a.g / s, a.b / s); }
inline bool operator==(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline bool operator!=(const Color& a, const Color& b) { return !(a == b); }

// Colour with alpha: four floats, the colour first.
struct AColor {
    Color color;
    float alpha;

    AColor() : alpha(0.0f) {}
    AColor(float r, float g, float b, float a) : color(r, g, b), alpha(a) {}
    AColor(const Color& c, float a) : color(c), alpha(a) {}

    AColor& operator+=(const AColor& c) { color += c.color; alpha += c.alpha; return *this; }
    AColor& operator*=(float s) { color *= s; alpha *= s; return *this; }
};

inline AColor operator+(const AColor& a, const AColor& b) { return AColor(a.color + b.color, a.alpha + b.alpha); }
inline AColor operator-(const AColor& a, const AColor& b) { return AColor(a.color - b.color, a.alpha - b.alpha); }
inline AColor operator*(const AColor& a, float s) { return AColor(a.color * s, a.alpha * s); }
inline AColor operator*(float s, const AColor& a) { return AColor(a.color * s, a.alpha * s); }
inline bool operator==(const AColor& a, const AColor& b) { return a.color == b.color && a.alpha == b.alpha; }
inline bool operator!=(const AColor& a, const AColor& b) { return !(a == b); }

// 3x3 matrix of three column vectors: m * v = f[0] * v.x + f[1] * v.y + f[2] * v.z.
struct Matrix {
    Vector f[3];

    Matrix() {}
    Matrix(const Vector& a, const Vector& b, const Vector& c) { f[0] = a; f[1] = b; f[2] = c; }
    // Diagonal matrix with s on the diagonal (1: identity).
    explicit Matrix(float s) { makeDiagonal(s); }

    Vector& operator[](int i) { return f[i]; }
    const Vector& operator[](int i) const { return f[i]; }

    void makeDiagonal(float s) {
        f[0] = Vector(s, 0.0f, 0.0f);
        f[1] = Vector(0.0f, s, 0.0f);
        f[2] = Vector(0.0f, 0.0f, s);
    }
    void makeIdentity() { makeDiagonal(1.0f); }
    void makeZero() { makeDiagonal(0.0f); }

    float determinant() const { return dot(f[0], cross(f[1], f[2])); }

    void makeTranspose() {
        Matrix t = *this;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) f[i][j] = t.f[j][i];
    }

    // Replaces the matrix by its inverse (adjugate over the determinant). A singular matrix
    // has no inverse and becomes the zero matrix.
    void makeInverse() {
        Vector r0 = cross(f[1], f[2]);
        Vector r1 = cross(f[2], f[0]);
        Vector r2 = cross(f[0], f[1]);
        float det = dot(f[0], r0);
        if (det == 0.0f) {
            makeZero();
            return;
        }
        float inv = 1.0f / det;
        // Rows of the inverse are r0, r1, r2 scaled; store as columns.
        f[0] = Vector(r0.x * inv, r1.x * inv, r2.x * inv);
        f[1] = Vector(r0.y * inv, r1.y * inv, r2.y * inv);
        f[2] = Vector(r0.z * inv, r1.z * inv, r2.z * inv);
    }

    // The same inverse by cofactors with the cofactors and the determinant in double precision,
    // stored as floats. A determinant of exactly 0 makes the zero matrix and answers false.
    bool makeInverseInDouble() {
        double a[3][3];  // a[row][column]
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) a[r][c] = f[c][r];
        const auto cofactor = [&a](int r, int c) {
            const int r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
            return a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0];
        };
        double cof[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) cof[r][c] = cofactor(r, c);
        const double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
        if (det == 0.0) {
            makeZero();
            return false;
        }
        // inverse[r][c] = cof[c][r] / det; column c of the result holds row entries r.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) f[c][r] = float(cof[c][r] / det);
        return true;
    }
};

inline Vector operator*(const Matrix& m, const Vector& v) { return m.f[0] * v.x + m.f[1] * v.y + m.f[2] * v.z; }
// Row vector times matrix: the transpose applied to v (normals, inverse-transpose tricks).
inline Vector operator*(const Vector& v, const Matrix& m) { return Vector(dot(v, m.f[0]), dot(v, m.f[1]), dot(v, m.f[2])); }
inline Matrix operator*(const Matrix& a, const Matrix& b) { return Matrix(a * b.f[0], a * b.f[1], a * b.f[2]); }
inline Matrix operator*(const Matrix& a, float s) { return Matrix(a.f[0] * s, a.f[1] * s, a.f[2] * s); }
inline Matrix operator+(const Matrix& a, const Matrix& b) { return Matrix(a.f[0] + b.f[0], a.f[1] + b.f[1], a.f[2] + b.f[2]); }
inline Matrix operator-(const Matrix& a, const Matrix& b) { return Matrix(a.f[0] - b.f[0], a.f[1] - b.f[1], a.f[2] - b.f[2]); }
inline bool operator==(const Matrix& a, const Matrix& b) { return a.f[0] == b.f[0] && a.f[1] == b.f[1] && a.f[2] == b.f[2]; }
inline bool operator!=(const Matrix& a, const Matrix& b) { return !(a == b); }
inline Matrix transpose(const Matrix& m) {
    Matrix t = m;
    t.makeTranspose();
    return t;
}
inline Matrix inverse(const Matrix& m) {
    Matrix t = m;
    t.makeInverse();
    return t;
}

// Affine transform: p' = m * p + offs.
struct Transform {
    Matrix m;
    Vector offs;

    Transform() {}
    Transform(const Matrix& m, const Vector& offs) : m(m), offs(offs) {}
    // Identity (1) or zero (0) transform with a zero offset.
    explicit Transform(int identity) : m(identity ? 1.0f : 0.0f) {}

    void makeIdentity() { m.makeIdentity(); offs = Vector(); }
    // Point transform: matrix and offset.
    Vector transformPoint(const Vector& p) const { return m * p + offs; }
    // Direction transform: matrix only.
    Vector transformVec(const Vector& v) const { return m * v; }
    void makeInverse() {
        m.makeInverse();
        offs = -(m * offs);
    }
};

inline Vector operator*(const Transform& t, const Vector& p) { return t.m * p + t.offs; }
// Composition: (a * b) applied to p is a applied to (b applied to p).
inline Transform operator*(const Transform& a, const Transform& b) { return Transform(a.m * b.m, a.m * b.offs + a.offs); }
inline bool operator==(const Transform& a, const Transform& b) { return a.m == b.m && a.offs == b.offs; }
inline bool operator!=(const Transform& a, const Transform& b) { return !(a == b); }
inline Transform inverse(const Transform& t) {
    Transform r = t;
    r.makeInverse();
    return r;
}

// A point in world space, double precision.
struct TracePoint {
    double x, y, z;

    TracePoint() : x(0.0), y(0.0), z(0.0) {}
    TracePoint(double x, double y, double z) : x(x), y(y), z(z) {}
    explicit TracePoint(const Vector& v) : x(v.x), y(v.y), z(v.z) {}

    double& operator[](int i) { return (&x)[i]; }
    double operator[](int i) const { return (&x)[i]; }

    TracePoint& operator+=(const TracePoint& b) { x += b.x; y += b.y; z += b.z; return *this; }
    TracePoint& operator-=(const TracePoint& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    TracePoint operator-() const { return TracePoint(-x, -y, -z); }
    // Rounded to single precision.
    Vector toVector() const { return Vector(float(x), float(y), float(z)); }
    double lengthSqr() const { return x * x + y * y + z * z; }
    double length() const { return std::sqrt(lengthSqr()); }
};

inline TracePoint operator+(const TracePoint& a, const TracePoint& b) { return TracePoint(a.x + b.x, a.y + b.y, a.z + b.z); }
inline TracePoint operator-(const TracePoint& a, const TracePoint& b) { return TracePoint(a.x - b.x, a.y - b.y, a.z - b.z); }
inline TracePoint operator+(const TracePoint& a, const Vector& b) { return TracePoint(a.x + b.x, a.y + b.y, a.z + b.z); }
inline TracePoint operator-(const TracePoint& a, const Vector& b) { return TracePoint(a.x - b.x, a.y - b.y, a.z - b.z); }
inline TracePoint operator*(const TracePoint& a, double s) { return TracePoint(a.x * s, a.y * s, a.z * s); }
inline TracePoint operator*(double s, const TracePoint& a) { return TracePoint(a.x * s, a.y * s, a.z * s); }
inline bool operator==(const TracePoint& a, const TracePoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const TracePoint& a, const TracePoint& b) { return !(a == b); }
inline double dot(const TracePoint& a, const TracePoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Single-precision matrix with a double-precision offset: p' = m * p + offs, in double.
struct TraceTransform {
    Matrix m;
    TracePoint offs;

    TraceTransform() {}
    TraceTransform(const Matrix& m, const TracePoint& offs) : m(m), offs(offs) {}
    explicit TraceTransform(const Transform& t) : m(t.m), offs(t.offs) {}
    explicit TraceTransform(int identity) : m(identity ? 1.0f : 0.0f) {}

    void makeIdentity() { m.makeIdentity(); offs = TracePoint(); }
    TracePoint transformPoint(const TracePoint& p) const {
        const Vector* f = m.f;
        return TracePoint(f[0].x * p.x + f[1].x * p.y + f[2].x * p.z + offs.x,
                          f[0].y * p.x + f[1].y * p.y + f[2].y * p.z + offs.y,
                          f[0].z * p.x + f[1].z * p.y + f[2].z * p.z + offs.z);
    }
    Vector transformVec(const Vector& v) const { return m * v; }
    // The offset rounded to single precision.
    Transform toTransform() const { return Transform(m, offs.toVector()); }
    void makeInverse() {
        m.makeInverse();
        const Vector* f = m.f;
        offs = TracePoint(-(f[0].x * offs.x + f[1].x * offs.y + f[2].x * offs.z),
                          -(f[0].y * offs.x + f[1].y * offs.y + f[2].y * offs.z),
                          -(f[0].z * offs.x + f[1].z * offs.y + f[2].z * offs.z));
    }
};

inline TracePoint operator*(const TraceTransform& t, const TracePoint& p) { return t.transformPoint(p); }
inline bool operator==(const TraceTransform& a, const TraceTransform& b) { return a.m == b.m && a.offs == b.offs; }
inline bool operator!=(const TraceTransform& a, const TraceTransform& b) { return !(a == b); }

}  // namespace QUtils
