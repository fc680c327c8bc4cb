/*
 * Lets a raycaster treat a mesh instance as one world-space box whose face tree is built on
 * demand, in a static form and in a moving form that covers one interval between two time samples.
 * setup registers the box primitive with the scene's collector; generateChildren then builds the
 * mesh's tree and registers the tree primitive, and freeChildren undoes both. A ray that reaches
 * the tree primitive is copied into object space and traced there, and a hit is written back to
 * the world ray. setupHit later turns that hit into world-space points, edges and normals.
 */
#include "geometry/mesh/plugin/DynamicMesh.h"

#include <stdexcept>

#include "geometry/mesh/MovingMeshInfo.h"
#include "geometry/mesh/plugin/GeomStaticMesh.h"
#include "geometry/mesh/plugin/MeshGeomGen.h"
#include "geometry/mesh/plugin/MeshInstance.h"
#include "qutils/QuilRenderer.h"

using QUtils::IntersectionData;
using QUtils::MovingBox;
using QUtils::RayRecord;
using QUtils::StaticBox;
using QUtils::TracePoint;
using QUtils::TraceTransform;
using QUtils::Vector;

namespace {

// A zero direction component has an infinite reciprocal, and infinity times zero is NaN; the cap
// keeps the reciprocals finite.
constexpr double reciprocalLimit = 1e18;

// The object-space copy of a world ray: origin and direction given, the rest as the tree walk
// needs it. Directions are not normalised, so distances are the same in both spaces.
void prepareObjectRay(const RayRecord& world, const TracePoint& origin, const Vector& dir, RayRecord& local) {
    local.origin = origin;
    local.dir = dir;
    for (int k = 0; k < 3; ++k) {
        const double inv = 1.0 / double(dir[k]);
        local.invDir[k] = inv > reciprocalLimit ? reciprocalLimit : (inv < -reciprocalLimit ? -reciprocalLimit : inv);
        local.dirNegative[k] = dir[k] < 0.0f ? 1 : 0;
    }
    local.time = world.time;
    local.carried[0] = world.carried[0];
    local.carried[1] = world.carried[1];
    local.tmin = world.tmin;
    // The copy ends at the nearest hit the world ray already has, so only closer faces are of
    // interest: tmax = 100 with hitDistance = 40 gives 40.
    local.tmax = world.tmax < world.hitDistance ? world.tmax : world.hitDistance;
    local.hitDistance = local.tmax;
    local.skipID = world.skipID;
    // The two lowest flag bits are cleared in the copy only, so 7 becomes 4 here while the world
    // ray keeps 7.
    local.flags = static_cast<uint8_t>(world.flags & ~3u);
}

// The hit section goes back to the world ray, with the tree primitive as what was hit.
void copyHitBack(const RayRecord& local, const void* primitive, RayRecord& world) {
    // To be called only after a hit, as it overwrites the world ray's previous one. The distance
    // needs no conversion, and the ray's origin, direction and limits stay as they were.
    world.hitDistance = local.hitDistance;
    for (int k = 0; k < 3; ++k) world.hitBary[k] = local.hitBary[k];
    world.hitWord = local.hitWord;
    world.faceIndex = local.faceIndex;
    for (int k = 0; k < 5; ++k) world.hitData[k] = local.hitData[k];
    world.hitID = local.hitID;
    world.hitPrimitive = primitive;
}

bool hasFace(MeshInfo* mesh, int face) { return face >= 0 && face < mesh->getNumFaces(); }

// Fields every tree-primitive hit shares.
void fillCommon(QUtils::GeometryGenerator& primitive, const RayRecord& ray, IntersectionData& record) {
    // Needs nothing from the mesh's faces, so setupHit can run it before checking the face index,
    // and these fields are filled even when that check fails.
    record.primitive = &primitive;
    record.shadeData = primitive.getShadeData();
    record.shadeInstance = primitive.getShadeInstance();
    record.quilShadeData = primitive.getSurfaceShadeData();
    record.registration = 0;
    record.reserved = 0;
    record.hitID = ray.hitID;
    record.distance = ray.hitDistance;
    record.point = ray.origin + TracePoint(ray.dir) * ray.hitDistance;
    record.faceIndex = ray.faceIndex;
    for (int k = 0; k < 3; ++k) record.bary[k] = ray.hitBary[k];
}

void fillTriangle(const WorldTriangle& tri, IntersectionData& record) {
    record.p0 = tri.p[0];
    record.edge1 = tri.p[1] - tri.p[0];
    record.edge2 = tri.p[2] - tri.p[0];
}

Vector baryOf(const RayRecord& ray) { return Vector(ray.hitBary[0], ray.hitBary[1], ray.hitBary[2]); }

}  // namespace

// --- Shared primitive code ---------------------------------------------------------------------

template <class Box, class Mesh>
void DMeshTreePrimitive<Box, Mesh>::setupHitBundle(const QUtils::RayBundle&, QUtils::HitBundle&, const uint8_t*, unsigned) {
    throw std::logic_error("Not implemented");
}

template <class Box, class Mesh>
PluginBase* DMeshTreePrimitive<Box, Mesh>::getShadeData() {
    // A mesh without shade data yields null here, and getSurfaceShadeData then returns null as
    // well.
    return mesh->shadeData ? mesh->shadeData->asShadeable() : nullptr;
}

template <class Box, class Mesh>
PluginBase* DMeshTreePrimitive<Box, Mesh>::getShadeInstance() {
    return mesh->shadeInstance.asShadeInstance();
}

template <class Box, class Mesh>
QUtils::QuilShadeData* DMeshTreePrimitive<Box, Mesh>::getSurfaceShadeData() {
    return mesh->shadeData;
}

template <class Box, class Mesh>
void DMeshTreePrimitive<Box, Mesh>::getBBox(Box& out) {
    out = mesh->box;
}

template <>
void DMeshTreePrimitive<StaticBox, StaticDMesh>::splitBBox(int code, float value, StaticBox& lower, StaticBox& upper) {
    // Both halves start as the whole box, so a code outside 0 to 2 returns two full copies. Code 1
    // with value 5 ends lower at y = 5 and starts upper there.
    lower = upper = mesh->box;
    if (code < 0 || code > 2) return;
    lower.pmax[code] = value;
    upper.pmin[code] = value;
}

template <>
void DMeshTreePrimitive<MovingBox, MovingDMesh>::splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) {
    lower = upper = mesh->box;
    const int axis = code % 4;
    // Codes 0 to 2 split the position box and 4 to 6 the velocity box; 3 and 7 name no axis and
    // leave both halves whole. Code 5 has 5 / 4 = 1 and 5 % 4 = 1, so it splits velocity along y.
    if (code < 0 || code > 7 || axis > 2) return;
    StaticBox& lo = code / 4 == 0 ? lower.position : lower.velocity;
    StaticBox& hi = code / 4 == 0 ? upper.position : upper.velocity;
    lo.pmax[axis] = value;
    hi.pmin[axis] = value;
}

template <class Box, class Mesh, class Tree>
int DMeshPrimitive<Box, Mesh, Tree>::generateChildren(QUtils::DynamicRaycaster* raycaster, int arg) {
    const int result = mesh->buildTree();
    // The ID is requested once and kept when the children are freed and generated again; setup
    // puts it back to -1.
    if (raycasterID == -1) raycasterID = raycaster->newPrimitiveID();
    raycaster->registerPrimitive(arg, &tree, this, raycasterID);
    // Remembered so that leaveRaycaster can free the children with the same raycaster and argument
    // if the owner is destroyed first.
    generatedBy = raycaster;
    generatedArg = arg;
    return result;
}

template <class Box, class Mesh, class Tree>
int DMeshPrimitive<Box, Mesh, Tree>::freeChildren(QUtils::DynamicRaycaster* raycaster, int arg) {
    const int result = mesh->freeTree();
    raycaster->unregisterPrimitive(arg, &tree);
    generatedBy = nullptr;
    return result;
}

// The template bodies live in this source file, so each box and mesh pairing in use must be
// instantiated here. The splitBBox specialisations have to stay above these lines, because a
// specialisation may not follow the instantiation that uses it.
template class DMeshTreePrimitive<StaticBox, StaticDMesh>;
template class DMeshTreePrimitive<MovingBox, MovingDMesh>;
template class DMeshPrimitive<StaticBox, StaticDMesh, StaticDMeshTreePrimitive>;
template class DMeshPrimitive<MovingBox, MovingDMesh, MovingDMeshTreePrimitive>;

// Gives back what a primitive still holds when its owner goes before the core freed it.
template <class Primitive>
static void leaveRaycaster(Primitive& primitive, QUtils::SceneCollector* collector) {
    // Children go first, through the raycaster that generated them, and then the box primitive
    // leaves the collector. A null collector means there is no registration to undo.
    if (primitive.isGenerated()) primitive.freeChildren(primitive.generatedBy, primitive.generatedArg);
    if (collector) collector->removePrimitive(&primitive);
}

// --- Static ------------------------------------------------------------------------------------

StaticDMesh::StaticDMesh(MeshInstance* instance, QUtils::BaseMeshShadeData<0>* shadeData)
    : mesh(instance->sampleMeshes[0]),
      instance(instance),
      shadeData(shadeData),
      shadeInstance(0, instance),
      box(mesh->getTransformedBox(instance->sampleTransforms[0])),
      primitive(this) {}

StaticDMesh::~StaticDMesh() { leaveRaycaster(primitive, collector); }

void StaticDMesh::setup(QUtils::QuilRenderer* renderer) {
    primitive.raycasterID = -1;
    QUtils::QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    // An instance with an empty box, or without a renderer or collector, is not registered at all
    // and so gets no tree.
    if (!sequence || !sequence->collector || box.isEmpty()) return;
    treeBuildThreads = sequence->treeBuildThreads;
    // Set only on the path that registers the primitive, because the destructor uses it to remove
    // the primitive again.
    collector = sequence->collector;
    collector->addStaticBoxPrimitive(&primitive, nullptr, collector->newID());
}

int StaticDMesh::buildTree() const { return mesh->buildFaceTree(treeBuildThreads); }

int StaticDMesh::freeTree() const { return mesh->releaseFaceTree(); }

int StaticDMeshTreePrimitive::intersect(RayRecord& ray) {
    const TraceTransform& inverse = mesh->instance->sampleInverses[0];
    RayRecord local;
    // The direction takes only the matrix part, without translation, and keeps its changed length.
    // For a node scaled by 2, direction (0,0,1) becomes (0,0,0.5), and a plane at world z = 10
    // lies at object z = 5: 5 / 0.5 is still 10.
    prepareObjectRay(ray, inverse.transformPoint(ray.origin), inverse.m * ray.dir, local);
    const int hit = mesh->mesh->intersectRay(local, static_cast<int>(this->primitiveId));
    if (hit) copyHitBack(local, this, ray);
    return hit;
}

void StaticDMeshTreePrimitive::setupHit(const RayRecord& ray, IntersectionData& record) {
    fillCommon(*this, ray, record);
    MeshInfo* m = mesh->mesh;
    const int face = ray.faceIndex;
    WorldTriangle tri;
    // If the face is out of range or its world triangle cannot be made, the record keeps only the
    // common fields; normals and edges are not written.
    if (!hasFace(m, face) || !tri.fromMesh(m, face, mesh->instance->sampleTransforms[0])) return;
    // The normal matrix already holds a mirrored node's flip.
    const QUtils::Matrix& nm = mesh->instance->sampleNormalMatrices[0];
    record.geomNormal = nm * m->getFaceNormal(face);
    record.normal = nm * m->getSmoothNormal(face, baryOf(ray));
    fillTriangle(tri, record);
}

// --- Moving ------------------------------------------------------------------------------------

namespace {

// Expresses the interval's times as fractions of the whole sample span: times 10, 11, 12 with i =
// 1 give 0.5 and 1. Sample i + 1 must exist.
MovingBox movingBoxOf(MovingMeshInfoReference* mesh, MeshInstance* instance, int i) {
    const double* t = instance->sampleTimes;
    const int n = instance->sampleCount;
    const double span = t[n - 1] - t[0];
    const float t0 = float((t[i] - t[0]) / span);
    const float t1 = float((t[i + 1] - t[0]) / span);
    return mesh->getFirstMesh()->getMovingBox(mesh->getEndMesh(), instance->sampleTransforms[i],
                                              instance->sampleTransforms[i + 1], t0, t1);
}

}  // namespace

MovingDMesh::MovingDMesh(MeshInstance* instance, int interval, QUtils::BaseMeshShadeData<1>* shadeData,
                         GeomStaticMesh* plugin)
    : movingMesh(plugin->getMovingMeshInfo(instance->sampleTimes[interval], instance->sampleTimes[interval + 1])),
      plugin(plugin),
      interval(interval),
      instance(instance),
      shadeData(shadeData),
      shadeInstance(interval, instance),
      box(movingBoxOf(movingMesh, instance, interval)),
      primitive(this) {}

MovingDMesh::~MovingDMesh() {
    leaveRaycaster(primitive, collector);
    // Must come after leaveRaycaster, which may still call freeTree and so needs movingMesh.
    plugin->releaseMovingMeshInfo(movingMesh);
}

void MovingDMesh::setup(QUtils::QuilRenderer* renderer) {
    primitive.raycasterID = -1;
    QUtils::QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    if (!sequence || !sequence->collector) return;
    // The negated comparison also turns away NaN times, which a zero sample span produces as 0 /
    // 0. The box counts as empty only when both its position and velocity parts are.
    if (!(box.t0 < box.t1) || (box.position.isEmpty() && box.velocity.isEmpty())) return;
    treeBuildThreads = sequence->treeBuildThreads;
    collector = sequence->collector;
    collector->addMovingBoxPrimitive(&primitive, nullptr, collector->newID());
}

int MovingDMesh::buildTree() const { return movingMesh->buildMotionTree(treeBuildThreads); }

int MovingDMesh::freeTree() const { return movingMesh->releaseMotionTree(); }

float MovingDMesh::fractionOf(float time) const {
    // The interval's own normalised sample times, the ones its box was built for.
    const float start = box.t0;
    const float end = box.t1;
    if (!(start <= time && time < end)) return -1.0f;
    return (time - start) / (end - start);
}

int MovingDMeshTreePrimitive::intersect(RayRecord& ray) {
    const float m = mesh->fractionOf(ray.time);
    if (m < 0.0f) return 0;
    const int i = mesh->interval;
    const TraceTransform& a = mesh->instance->sampleInverses[i];
    const TraceTransform& b = mesh->instance->sampleInverses[i + 1];
    // The ray is taken into object space at both samples and the two results are blended, so no
    // matrix has to be inverted per ray. At m = 0 this is exactly the first sample's ray.
    const TracePoint origin = a.transformPoint(ray.origin) * (1.0 - m) + b.transformPoint(ray.origin) * double(m);
    const Vector dir = (a.m * ray.dir) * (1.0f - m) + (b.m * ray.dir) * m;
    RayRecord local;
    prepareObjectRay(ray, origin, dir, local);
    // The tree gets the same fraction m that blended the ray, so that mesh motion and node motion
    // are evaluated at one moment.
    const int hit = mesh->movingMesh->intersectMovingRay(local, static_cast<int>(this->primitiveId), m);
    if (hit) copyHitBack(local, this, ray);
    return hit;
}

void MovingDMeshTreePrimitive::setupHit(const RayRecord& ray, IntersectionData& record) {
    fillCommon(*this, ray, record);
    const int i = mesh->interval;
    MeshInstance* instance = mesh->instance;
    MeshInfo* start = instance->sampleMeshes[i];
    MeshInfo* end = instance->nextMeshes[i];
    const int face = ray.faceIndex;
    // Without that face in the second mesh, the first mesh serves for both ends, and any movement
    // comes from the transforms alone.
    if (!hasFace(end, face)) end = start;  // the pair does not move
    WorldTriangle a, b;
    if (!hasFace(start, face) || !a.fromMesh(start, face, instance->sampleTransforms[i]) ||
        !b.fromMesh(end, face, instance->sampleTransforms[i + 1]))
        return;
    float f = mesh->fractionOf(ray.time);
    // A time outside the interval gives -1, which would extrapolate backwards; it is treated as
    // the interval's start instead.
    if (f < 0.0f) f = 0.0f;
    const Vector bary = baryOf(ray);
    const QUtils::Matrix& n0 = instance->sampleNormalMatrices[i];
    const QUtils::Matrix& n1 = instance->sampleNormalMatrices[i + 1];
    // Each normal goes to world space with its own sample's matrix before blending, since the two
    // matrices may differ.
    record.geomNormal = (n0 * start->getFaceNormal(face)) * (1.0f - f) + (n1 * end->getFaceNormal(face)) * f;
    record.normal = (n0 * start->getSmoothNormal(face, bary)) * (1.0f - f) + (n1 * end->getSmoothNormal(face, bary)) * f;
    WorldTriangle atTime;
    // Corners are blended after their transforms, in world space: x = 2 at the start and x = 6 at
    // the end give 3 for f = 0.25. The edges in the record then belong to the ray's time.
    for (int k = 0; k < 3; ++k) atTime.p[k] = a.p[k] * (1.0f - f) + b.p[k] * f;
    fillTriangle(atTime, record);
}
