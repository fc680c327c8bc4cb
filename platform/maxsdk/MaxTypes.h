// Value types of the 3D package's SDK stand-in: only what the hair object plug-in passes.
// The stand-in is a shared library (as the SDK's own libraries are), so a plug-in and the
// test that drives it see one scene, one call log and one set of scripted answers.
#pragma once

#include <cstddef>
#include <cstdint>

#define MAXSDK_API __attribute__((visibility("default")))

typedef int BOOL;
typedef std::uint32_t ULONG;
typedef std::uint32_t DWORD;
typedef ULONG SClass_ID;
typedef int TimeValue;
typedef void* HWND;
typedef void* HINSTANCE;
typedef void* HMODULE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Super class of geometric objects.
constexpr SClass_ID GEOMOBJECT_CLASS_ID = 16;

// Class and interface identifiers: pairs of 32-bit words, one type for each kind.
template <int Kind>
struct IdPair {
    ULONG a = 0;
    ULONG b = 0;
    constexpr IdPair() = default;
    constexpr IdPair(ULONG first, ULONG second) : a(first), b(second) {}
    constexpr bool operator==(const IdPair& other) const { return a == other.a && b == other.b; }
    constexpr bool operator!=(const IdPair& other) const { return !(*this == other); }
};
typedef IdPair<0> Class_ID;
typedef IdPair<1> Interface_ID;

struct Interval {
    TimeValue start = 0;
    TimeValue end = 0;
    constexpr Interval() = default;
    constexpr Interval(TimeValue s, TimeValue e) : start(s), end(e) {}
};

struct Point3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Box3 {
    Point3 pmin, pmax;
};

// A 4x3 affine transform, rows x, y, z and translation; zero when constructed.
struct Matrix3 {
    float m[4][3] = {};
    void IdentityMatrix() {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = r == c ? 1.0f : 0.0f;
    }
    bool IsIdentity() const {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                if (m[r][c] != (r == c ? 1.0f : 0.0f))
                    return false;
        return true;
    }
};
