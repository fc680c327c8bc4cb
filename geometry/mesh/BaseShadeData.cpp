/*
 * Answers what is asked about the surface at a hit from the tables and pointers of the node's
 * instance. The base class forwards shading and BSDF calls, while the mesh class looks the hit up
 * in the mesh of its sampleIndex. For a moving mesh, map coordinates, their transforms and the
 * chamfer normal's matrix are blended by the ray time, but other per-face answers come from one
 * sample. The instance must be compiled first, since its sample arrays start out null.
 */
#include "geometry/mesh/BaseShadeData.h"

#include "geometry/mesh/Blend.h"
#include "qutils/QuilContext.h"

namespace QUtils {

PluginInterface* BaseShadeData::getInterface(InterfaceID id) {
    // The node's own BSDF answers, not this object's BSDF part.
    if (id == ShadeIDs::BSDF) return instance->bsdf;
    // Each cast picks the base subobject that belongs to the id; with several bases their
    // addresses differ.
    if (id == ShadeIDs::DefaultShadeData) return static_cast<DefaultQuilShadeData*>(this);
    if (id == ShadeIDs::LightList) return static_cast<LightListInterface*>(this);
    return QuilShadeData::getInterface(id);
}

int BaseShadeData::getObjectKey(QuilContext& rc) {
    auto* source = static_cast<GeomGenInterface*>(PluginBase::getInterface(instance->geomSource, InterfaceIDs::GeomGen));
    return source ? source->getObjectKey(rc) : 0;
}

int BaseShadeData::shade(QuilContext& rc) {
    if (instance->material) return instance->material->shade(rc);
    return BSDFShadeable::shade(rc);
}

// Tests the same pointer as deleteBSDF, so a sampler returns to the BSDF that made it as long as
// updateInstance does not swap the BSDF in between.
BSDFSampler* BaseShadeData::newBSDF(QuilContext& rc, int flags) {
    return instance->bsdf ? instance->bsdf->newBSDF(rc, flags) : nullptr;
}

void BaseShadeData::deleteBSDF(QuilContext& rc, BSDFSampler* sampler) {
    if (instance->bsdf) instance->bsdf->deleteBSDF(rc, sampler);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Blends column by column, so a blend of two rotations is not itself a rotation: halfway from
// identity to a 90 degree turn, a turned column has a length of about 0.71.
Transform blend(const Transform& a, const Transform& b, float f) {
    Transform r;
    for (int j = 0; j < 3; ++j) r.m.f[j] = blend(a.m.f[j], b.m.f[j], f);
    r.offs = blend(a.offs, b.offs, f);
    return r;
}

Matrix blend(const Matrix& a, const Matrix& b, float f) {
    return Matrix(blend(a.f[0], b.f[0], f), blend(a.f[1], b.f[1], f), blend(a.f[2], b.f[2], f));
}

}  // namespace

template <int Moving>
PluginInterface* BaseMeshShadeData<Moving>::getInterface(InterfaceID id) {
    switch (id) {
        case ShadeIDs::MappedSurface: return static_cast<MappedSurface*>(this);
        case ShadeIDs::SurfaceInfo: return static_cast<SurfaceInfoInterface*>(this);
        case ShadeIDs::ChamferedEdges: return static_cast<ChamferedEdgesInterface*>(this);
        case ShadeIDs::NormalDerivatives: return static_cast<NormalDerivativesInterface*>(this);
        default: return BaseShadeData::getInterface(id);
    }
}

template <int Moving>
float BaseMeshShadeData<Moving>::blendFraction(const QuilContext& rc) const {
    // With 3 samples, index 1 and ray time 0.75 this gives 2 * 0.75 - 1 = 0.5, halfway between
    // samples 1 and 2.
    return intervalFraction(instance->sampleCount, sampleIndex, rc.motionTime);
}

template <int Moving>
Transform BaseMeshShadeData<Moving>::getUVWTransform(const QuilContext& rc, int channel) {
    BaseMeshInstance* inst = meshInstance();
    if (!Moving) return inst->firstMeshes[0]->getUVWTransform(rc, channel, inst->sampleInverses[0].m);
    const int i = sampleIndex;
    // Each end uses its own mesh and inverse. Entry i + 1 must exist, so sampleIndex may be at
    // most sampleCount - 2 here.
    const Transform a = inst->sampleMeshes[i]->getUVWTransform(rc, channel, inst->sampleInverses[i].m);
    const Transform b = inst->nextMeshes[i]->getUVWTransform(rc, channel, inst->sampleInverses[i + 1].m);
    return blend(a, b, blendFraction(rc));
}

template <int Moving>
Vector BaseMeshShadeData<Moving>::getUVW(const QuilContext& rc, int channel) {
    BaseMeshInstance* inst = meshInstance();
    if (!Moving) return inst->firstMeshes[0]->getUVW(rc, channel);
    const int i = sampleIndex;
    return blend(inst->sampleMeshes[i]->getUVW(rc, channel), inst->nextMeshes[i]->getUVW(rc, channel),
                 blendFraction(rc));
}

template <int Moving>
float BaseMeshShadeData<Moving>::getUVWWeight(const QuilContext& rc, int channel) {
    return meshInstance()->firstMeshes[0]->getUVWWeight(rc, channel);
}

template <int Moving>
int BaseMeshShadeData<Moving>::getMaterialID(const QuilContext& rc) {
    return meshInstance()->sampleMeshes[sampleIndex]->getFaceMtlID(rc);
}

template <int Moving>
int BaseMeshShadeData<Moving>::getSecondFaceValue(const QuilContext& rc) {
    return meshInstance()->sampleMeshes[sampleIndex]->zeroQuery();
}

template <int Moving>
int BaseMeshShadeData<Moving>::getEdgeVisibility(const QuilContext& rc) {
    // The face's three bits; the mesh query answers the packed word from the face's bits on.
    return meshInstance()->sampleMeshes[sampleIndex]->getEdgeVisibility(rc.faceIndex) & 7;
}

template <int Moving>
StaticBox BaseMeshShadeData<Moving>::getBoundingBox(const QuilContext& rc) {
    return meshInstance()->firstMeshes[0]->getBox();
}

// The rounded normal comes from sample i alone and only the matrix follows the ray time. The last
// parameter cannot be called blend, as it is in the header, because it would hide the function
// called below.
template <int Moving>
Vector BaseMeshShadeData<Moving>::getChamferNormal(const QuilContext& rc, float radius, int blendEdges) {
    BaseMeshInstance* inst = meshInstance();
    const int i = sampleIndex;
    const Vector n = inst->sampleMeshes[i]->getRoundedNormal(rc.faceIndex, rc.bary, radius, blendEdges);
    const Matrix nm = Moving ? blend(inst->sampleNormalMatrices[i], inst->sampleNormalMatrices[i + 1], blendFraction(rc))
                             : inst->sampleNormalMatrices[0];
    Vector world = nm * n;
    const float len = world.length();
    // The matrix can change the normal's length; a near-zero result stays as it is, which avoids
    // dividing by almost nothing.
    if (len > 1e-12f) world /= len;
    return rc.backSide ? -world : world;
}

template <int Moving>
void BaseMeshShadeData<Moving>::getNormalDerivatives(const QuilContext& rc, Vector& d1, Vector& d2) {
    BaseMeshInstance* inst = meshInstance();
    const int i = sampleIndex;
    const Matrix& toObject = inst->sampleInverses[i].m;
    const Matrix& nm = inst->sampleNormalMatrices[i];
    MeshInfo* mesh = inst->sampleMeshes[i];
    // The surface derivatives pass through the inverse of sample i before the mesh sees them; both
    // variants use this one sample, unblended.
    d1 = mesh->getNormalDerivative(rc.faceIndex, toObject * rc.surfaceDeriv1, nm);
    d2 = mesh->getNormalDerivative(rc.faceIndex, toObject * rc.surfaceDeriv2, nm);
    if (rc.backSide) {
        d1 = -d1;
        d2 = -d2;
    }
}

template class BaseMeshShadeData<0>;
template class BaseMeshShadeData<1>;

}  // namespace QUtils
