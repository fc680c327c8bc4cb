// What the NURBS triangles answer when they are hit: the shading parts shared by a keyframe (for
// the triangles it hands to the sink) and a partition primitive (for the triangles it
// generates). The hit's surface parameters come from the triangle's corner parameters; the
// exact normal and derivatives there from the render thread's evaluator; the texture-space
// gradient is cached per thread and shading slot for later basis queries of the same point.
//
// Render threads call the shading parts at once: they read the keyframe and instance, evaluate
// with their own thread's evaluator and write only their own cache table.
#pragma once

#include <cstdint>

#include "framework/plugin/Table.h"
#include "qutils/GeometryGenerator.h"
#include "qutils/ShadeInterfaces.h"

class StaticNurbsInstanceKeyframe;

// Surface parameters of one triangle corner.
struct NurbsParamPair {
    double u, v;
};

// Corner k of the triangle with local index i has its parameters at position i of list k.
class NurbsCornerParams {
public:
    void append(const NurbsParamPair& c0, const NurbsParamPair& c1, const NurbsParamPair& c2) {
        lists[0].append(c0);
        lists[1].append(c1);
        lists[2].append(c2);
    }
    // The parameters at the weights of corners 0, 1, 2 on triangle face; false (and 0, 0)
    // for a face without corners.
    bool pointAt(int face, const float bary[3], double& u, double& v) const;
    // Empties the lists and gives their storage back.
    void release() {
        for (QUtils::Table<NurbsParamPair>& list : lists) list.freeMem();
    }
    int count() const { return lists[0].count(); }
    const NurbsParamPair& at(int list, int face) const { return lists[list][face]; }

private:
    QUtils::Table<NurbsParamPair> lists[3] = {QUtils::Table<NurbsParamPair>(100), QUtils::Table<NurbsParamPair>(100),
                                              QUtils::Table<NurbsParamPair>(100)};
};

class NurbsShadeFront : public QUtils::Shadeable,
                        public QUtils::QuilShadeData,
                        public QUtils::MappedSurface,
                        public QUtils::DefaultQuilShadeData {
public:
    // The default shade data, the mapped surface and the node's BSDF; nothing else.
    PluginInterface* getInterface(InterfaceID id) override;
    int shade(QUtils::QuilContext& rc) override;

    // World-to-UVW transform at the context's hit: the normalised (u, v, 0) point as offset and
    // the cached gradient as matrix. A cache miss leaves a zero matrix (getUVWBasis).
    QUtils::Transform getUVWTransform(const QUtils::QuilContext& rc, int channel) override;
    QUtils::Vector getUVW(const QUtils::QuilContext& rc, int channel) override;
    // Writes the UVW point into basis.offs and, when this thread's cache holds the context's
    // shading point, the cached gradient into basis.m; otherwise basis.m is left as given.
    void getUVWBasis(const QUtils::QuilContext& rc, QUtils::Transform& basis);

    int getNodeValue(int) override;
    int getMaterialValue(int arg) override;
    int getPrimaryVisibility(int) override;
    int getSecondNodeValue(int) override;
    const char* getUserAttribute(const char* name) override;

    PluginBase* shadeablePart() { return static_cast<QUtils::Shadeable*>(this); }
    QUtils::QuilShadeData* shadeDataPart() { return this; }

    StaticNurbsInstanceKeyframe* keyframe = nullptr;
    NurbsCornerParams corners;

protected:
    // Fills everything but the leading fields for a hit on this front's triangle face whose
    // corners at the ray's time are given: point, normals, face, weights, triangle, and the
    // cached UVW gradient of the thread's shading slot.
    void fillHit(const QUtils::RayHit& ray, QUtils::HitInfo& info, int face, const QUtils::Vector tri[3]);
    // The leading fields (who was hit) for this front.
    void fillLeading(const QUtils::RayHit& ray, QUtils::HitInfo& info, uintptr_t registration);
};

// The rows of the inverse of the frame (dPdu, dPdv, n) scaled to normalised u and v, as the
// gradients of (u, v, n) along the world axes; all zero for a degenerate frame.
void nurbsUvwGradient(const QUtils::Vector& dPdu, const QUtils::Vector& dPdv, const QUtils::Vector& n, float uScale,
                      float vScale, QUtils::Vector out[3]);
