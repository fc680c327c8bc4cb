// A point at the start (first) and at the end (second) of a motion interval. Every operation
// applies to both members alike; the members never mix.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

struct VectorPair {
    Vector first;
    Vector second;

    VectorPair() {}
    VectorPair(const Vector& a, const Vector& b) : first(a), second(b) {}

    VectorPair& operator+=(const VectorPair& b) { first += b.first; second += b.second; return *this; }
    VectorPair& operator*=(float s) { first *= s; second *= s; return *this; }
};

inline VectorPair operator+(const VectorPair& a, const VectorPair& b) { return VectorPair(a.first + b.first, a.second + b.second); }
inline VectorPair operator-(const VectorPair& a, const VectorPair& b) { return VectorPair(a.first - b.first, a.second - b.second); }
inline VectorPair operator-(const VectorPair& a) { return VectorPair(-a.first, -a.second); }
inline VectorPair operator*(const VectorPair& a, float s) { return VectorPair(a.first * s, a.second * s); }
inline VectorPair operator*(float s, const VectorPair& a) { return VectorPair(a.first * s, a.second * s); }
inline VectorPair operator/(const VectorPair& a, float s) { return VectorPair(a.first / s, a.second / s); }
inline bool operator==(const VectorPair& a, const VectorPair& b) { return a.first == b.first && a.second == b.second; }
inline bool operator!=(const VectorPair& a, const VectorPair& b) { return !(a == b); }

// The control point of vertex i: from the start positions, and for a pair also from the end
// positions.
inline void loadControlPoint(Vector& out, const Vector* positions, const Vector* /*endPositions*/, int i) { out = positions[i]; }
inline void loadControlPoint(VectorPair& out, const Vector* positions, const Vector* endPositions, int i) {
    out = VectorPair(positions[i], endPositions[i]);
}

}  // namespace QUtils
