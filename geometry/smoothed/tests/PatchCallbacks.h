// Callbacks that record what a patch emits.
#pragma once

#include <type_traits>
#include <vector>

#include "geometry/smoothed/patch/SubdivPatchInterface.h"

namespace patchtest {

// T is the patch's point type, Vector for a still patch or VectorPair for a moving one; uvw is a
// plain Vector in both cases.
template <class T>
struct EmittedVertex {
    T point, tangentU, tangentV;
    QUtils::Vector uvw;
};

// Tangents passed with a triangle are not kept.
template <class T>
struct EmittedTriangle {
    T points[3];
    QUtils::Vector uvws[3];
};

// Each callback overload forwards to a private template, which stores the data if its type matches
// T and otherwise only raises a flag. One recorder can thus show that a patch used the right form.
template <class T>
class RecordingCallback : public QUtils::VertexCallback, public QUtils::TriangleCallback {
public:
    std::vector<EmittedVertex<T>> vertices;
    std::vector<EmittedTriangle<T>> triangles;
    // Stays true only while indices count up from 0 without gaps or repeats; vertices and
    // triangles are counted separately.
    bool indicesInOrder = true;
    bool otherFormCalled = false;

    void addVertex(const QUtils::VectorPair& p, const QUtils::VectorPair& u, const QUtils::VectorPair& v,
                   const QUtils::Vector& uvw, int index) override {
        vertex(p, u, v, uvw, index);
    }
    void addVertex(const QUtils::Vector& p, const QUtils::Vector& u, const QUtils::Vector& v, const QUtils::Vector& uvw,
                   int index) override {
        vertex(p, u, v, uvw, index);
    }
    void addTriangle(const QUtils::VectorPair* p, const QUtils::VectorPair* u, const QUtils::VectorPair* v,
                     const QUtils::Vector* uvw, int index) override {
        triangle(p, uvw, index);
    }
    void addTriangle(const QUtils::Vector* p, const QUtils::Vector* u, const QUtils::Vector* v, const QUtils::Vector* uvw,
                     int index) override {
        triangle(p, uvw, index);
    }

private:
    template <class U>
    void vertex(const U& p, const U& u, const U& v, const QUtils::Vector& uvw, int index) {
        // The choice is made at compile time because storing the other type in these vectors would
        // not compile.
        if constexpr (std::is_same<U, T>::value) {
            // Compared before the push, when the size equals the index expected next.
            indicesInOrder = indicesInOrder && index == static_cast<int>(vertices.size());
            vertices.push_back(EmittedVertex<T>{p, u, v, uvw});
        } else {
            otherFormCalled = true;
        }
    }
    template <class U>
    void triangle(const U* p, const QUtils::Vector* uvw, int index) {
        if constexpr (std::is_same<U, T>::value) {
            indicesInOrder = indicesInOrder && index == static_cast<int>(triangles.size());
            // The three points and coordinates are copied out of the arrays, so the record does
            // not depend on the patch's buffers.
            triangles.push_back(EmittedTriangle<T>{{p[0], p[1], p[2]}, {uvw[0], uvw[1], uvw[2]}});
        } else {
            otherFormCalled = true;
        }
    }
};

}  // namespace patchtest
