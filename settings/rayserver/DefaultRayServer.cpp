/*
 * Collects triangles and primitives, builds the search structures from them and walks rays through
 * these, handing each hit to a callback. Added triangles go straight into their trees, while
 * primitives wait in tables until build inserts the boxed ones and copies the generic list that
 * queries read. Build also creates one record per render thread, and a query is refused without
 * one. Each query keeps the hits that lost to a nearer one, so later passes search again only
 * where the answer can have changed.
 */
#include "settings/rayserver/DefaultRayServer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "qutils/ProgressCallback.h"
#include "settings/rayserver/SimpleTriangles.h"

namespace QUtils {

namespace {

// Length of (v1 - v0) x (v2 - v0) from the float coordinates, in double precision.
double normalLength(const Vector v[3]) {
    // Subtracting in double keeps the small differences between large float coordinates that float
    // arithmetic would round away.
    double e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = double(v[1][k]) - double(v[0][k]);
        e2[k] = double(v[2][k]) - double(v[0][k]);
    }
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// The length is twice the triangle's area. Legs of 1e-5 at a right angle give 1e-10 and pass; legs
// of 1e-7 give 1e-14 and fail. NaN and infinite coordinates fail the finite test.
bool usable(double length) { return std::isfinite(length) && length >= 1e-12; }

// Limits the next search to what could still beat the current hit. With tmin 0 and tmax 100, a
// cleared ray searches 0 to 100; after a hit at 7 the next structure searches only 0 to 7. Hence a
// later structure's hit replaces an earlier one without a comparison.
void setSegment(RayServerRay& ray) {
    ray.segmentStart = ray.tmin;
    ray.segmentEnd = std::min(ray.tmax, ray.hitDistance);
}

}  // namespace

// Takes only the fields that describe the hit. The ray's limits, skipID and generatedGeometry are
// left out, so copying a held hit back cannot undo the near limit of the current pass.
HeldHit HeldHit::of(const RayServerRay& ray) {
    HeldHit h;
    h.distance = ray.hitDistance;
    h.primitive = ray.hitPrimitive;
    std::copy(ray.hitBary, ray.hitBary + 3, h.bary);
    h.word = ray.hitWord;
    h.faceIndex = ray.faceIndex;
    std::copy(ray.hitData, ray.hitData + 5, h.data);
    h.id = ray.hitID;
    h.kind = ray.hitKind;
    h.param = ray.hitParam;
    return h;
}

void HeldHit::copyTo(RayServerRay& ray) const {
    ray.hitDistance = distance;
    ray.hitPrimitive = primitive;
    std::copy(bary, bary + 3, ray.hitBary);
    ray.hitWord = word;
    ray.faceIndex = faceIndex;
    std::copy(data, data + 5, ray.hitData);
    ray.hitID = id;
    ray.hitKind = kind;
    ray.hitParam = param;
}

// The huge distance makes tmax the far limit in setSegment. The other hit fields keep their old
// values, so they mean something only after a structure or a held hit has filled them.
void clearHit(RayServerRay& ray) {
    ray.hitDistance = double(1e18f);
    ray.hitPrimitive = nullptr;
    ray.hitBary[0] = ray.hitBary[1] = ray.hitBary[2] = 0.0f;
    ray.hitID = 0;
}

DefaultRayServer::DefaultRayServer() {
    staticBoxTable.reserve(1000);
    RayServerParams defaults;
    defaults.maxLevels = 40;
    defaults.faceLevelCoef = 2.0f;
    defaults.minLeafSize = 0.0f;
    defaults.splitMode = 0;
    setParams(defaults);
}

DefaultRayServer::~DefaultRayServer() { freeAll(); }

// Frees the thread records and the query list, so intersectAll returns 0 until the next build.
// Triangles and primitives already added stay, and the new values reach the trees only in build.
int DefaultRayServer::setParams(const RayServerParams& p) {
    params = p;
    generics.clear();
    freeThreadData();
    geometryManager = nullptr;
    idCounter = 1;
    return 0;
}

int DefaultRayServer::addStaticTriangle(GeometryGenerator* owner, int faceID, const Vector vertices[3]) {
    // A triangle without a usable normal is dropped, yet the result is 1 as for an added one, so
    // callers cannot tell the two apart.
    if (!usable(normalLength(vertices))) return 1;
    SimpleStaticTriangle triangle;
    triangle.owner = owner;
    triangle.primitiveId = static_cast<uint32_t>(faceID);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) triangle.v[i][k] = vertices[i][k];
    staticTree.addFace(triangle);
    return 1;
}

int DefaultRayServer::addMovingTriangle(GeometryGenerator* owner, int faceID, const Vector verticesAtStart[3],
                                        const Vector verticesAtEnd[3], float startTime, float endTime) {
    const double a = normalLength(verticesAtStart), b = normalLength(verticesAtEnd);
    // One end of the motion may be degenerate, since the triangle can open or collapse on the way;
    // it is dropped only when both ends are, or when either is not finite.
    if (!std::isfinite(a) || !std::isfinite(b) || (a < 1e-12 && b < 1e-12)) return 1;
    SimpleMovingTriangle triangle;
    triangle.owner = owner;
    triangle.primitiveId = static_cast<uint32_t>(faceID);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            triangle.v[0][i][k] = verticesAtStart[i][k];
            triangle.v[1][i][k] = verticesAtEnd[i][k];
        }
    triangle.t0 = startTime;
    triangle.t1 = endTime;
    movingTree.addFace(triangle);
    return 1;
}

int DefaultRayServer::addGenericPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) {
    // Owner and id are stored in the primitive itself, so it must outlive its use here and carries
    // one owner and id at a time. The table holds a bare pointer.
    primitive->owner = owner;
    primitive->primitiveId = static_cast<uint32_t>(id);
    genericTable.push_back(primitive);
    return 1;
}

int DefaultRayServer::addStaticBoxPrimitive(DynamicPrimitive<StaticBox>* primitive, GeometryGenerator* owner,
                                            int id) {
    primitive->owner = owner;
    primitive->primitiveId = static_cast<uint32_t>(id);
    staticBoxTable.push_back(primitive);
    return 1;
}

int DefaultRayServer::addMovingBoxPrimitive(DynamicPrimitive<MovingBox>* primitive, GeometryGenerator* owner,
                                            int id) {
    primitive->owner = owner;
    primitive->primitiveId = static_cast<uint32_t>(id);
    movingBoxTable.push_back(primitive);
    return 1;
}

int DefaultRayServer::build(int count, DynamicGeometryManager* manager, ProgressCallback* progress,
                            ThreadManager* threadManager) {
    staticTree.setParams(params);
    staticTree.multiThreaded = count > 1;
    movingTree.setParams(params);
    movingTree.multiThreaded = count > 1;
    geometryManager = manager;
    if (progress) progress->status("Building static raycast accelerator...");
    staticTree.build(progress, threadManager, count);
    if (progress) progress->status("Building motion blur raycast accelerator...");
    movingTree.buildTree(progress, threadManager);

    // Replacing the records also restarts the ray counts and discards the hit caches, so no query
    // may be running during a build.
    freeThreadData();
    // A negative count becomes 0, which leaves no valid thread index.
    threadCount = std::max(count, 0);
    threads.reset(new RayServerThreadData[size_t(threadCount)]);
    // Queries read this copy, so a generic primitive added later is not tested until the next
    // build.
    generics = genericTable;

    // The primitive trees take at most 100 levels (maxLevels read as an unsigned 16-bit value).
    const int levels = std::min<int>(uint16_t(params.maxLevels), 100);
    staticBoxTree.prepare(threadCount, manager, this, &movingBoxTree);
    staticBoxTree.setLimits(levels, params.faceLevelCoef);
    // The table survives freeGeometry, so another build inserts the same primitives again; only
    // freeAll empties it.
    for (DynamicPrimitive<StaticBox>* p : staticBoxTable) staticBoxTree.insert(p, p->owner, int(p->primitiveId));
    movingBoxTree.prepare(threadCount, manager, this, &staticBoxTree);
    movingBoxTree.setLimits(levels, params.faceLevelCoef);
    for (DynamicPrimitive<MovingBox>* p : movingBoxTable) movingBoxTree.insert(p, p->owner, int(p->primitiveId));
    return 1;
}

StaticBox DefaultRayServer::getBoundingBox() {
    StaticBox box;
    auto addTreeBox = [&box](const TreeBox& b) {
        box.add(Vector(b.bmin[0], b.bmin[1], b.bmin[2]));
        box.add(Vector(b.bmax[0], b.bmax[1], b.bmax[2]));
    };
    if (staticTree.root) addTreeBox(staticTree.bbox);
    if (movingTree.root) addTreeBox(movingTree.rootBounds.box);
    if (const auto* root = staticBoxTree.getRoot()) {
        box.add(root->box.pmin);
        box.add(root->box.pmax);
    }
    if (const auto* root = movingBoxTree.getRoot()) {
        const MovingBox& m = root->box;
        for (int k = 0; k < 3; ++k) {
            // The box is taken at its start and after one full unit of velocity. A lower bound of
            // 2 with velocity -3 gives 2 and -1, so -1 is used.
            box.pmin[k] = std::min({box.pmin[k], m.position.pmin[k], m.position.pmin[k] + m.velocity.pmin[k]});
            box.pmax[k] = std::max({box.pmax[k], m.position.pmax[k], m.position.pmax[k] + m.velocity.pmax[k]});
        }
    }
    return box;
}

// Leaves the primitive tables, the query list and the thread records alone. With the manager
// forgotten, releaseHandle only clears the ray's pointer.
void DefaultRayServer::freeTrees() {
    staticTree.freeTree();
    movingTree.freeTree();
    staticBoxTree.clear();
    movingBoxTree.clear();
    idCounter = 1;
    geometryManager = nullptr;
}

int DefaultRayServer::freeGeometry() {
    // Must be counted before freeTrees empties the trees. getPrimitiveCount returns this stored
    // number, so it describes the geometry freed last.
    primitiveCount = uint64_t(staticTree.getNumFaces()) + uint64_t(movingTree.getNumFaces()) + genericTable.size() +
                     staticBoxTree.primitiveCount() + movingBoxTree.primitiveCount();
    freeTrees();
    return 0;
}

void DefaultRayServer::freeThreadData() {
    threads.reset();
    threadCount = 0;
}

void DefaultRayServer::freeAll() {
    freeTrees();
    freeThreadData();
    generics.clear();
    staticBoxTable.clear();
    movingBoxTable.clear();
    genericTable.clear();
}

// The counts live in the thread records, so they survive freeGeometry but start from zero after
// build, setParams or freeAll.
uint64_t DefaultRayServer::getRayCount() {
    uint64_t total = 0;
    for (int i = 0; i < threadCount; ++i) total += threads[i].queries;
    return total;
}

int DefaultRayServer::newID() {
    // Restarting here avoids signed overflow: 1 is handed out again and the counter moves to 2.
    // Ids may therefore repeat after a wrap.
    if (idCounter >= INT_MAX) {
        idCounter = 2;
        return 1;
    }
    return idCounter++;
}

int DefaultRayServer::newIDRange(int count) {
    // The 64-bit sum cannot overflow. From 10, a count of 5 returns 10 and leaves 15. From
    // 2147483640, a count of 10 passes INT_MAX, so the range starts again at 1 and the counter
    // becomes 11.
    const int64_t next = int64_t(idCounter) + count;
    if (next > INT_MAX || next < 0) {
        idCounter = 1 + count;
        return 1;
    }
    const int first = idCounter;
    idCounter = int(next);
    return first;
}

// A callback may trace another ray on the same thread, so each nesting depth has its own cache and
// the outer query's held hits stay intact. The caches sit behind pointers, so growing the list
// does not move one that an outer query still refers to.
PrimitiveHitCache& DefaultRayServer::hitCache(RayServerThreadData& thread) {
    const size_t level = size_t(thread.level);
    if (thread.levels.size() <= level) thread.levels.resize(level + 1);
    std::unique_ptr<PrimitiveHitCache>& cache = thread.levels[level];
    // A cache made for fewer primitives (an earlier build) is made again at its new size.
    if (!cache || cache->holds.size() < generics.size()) cache.reset(new PrimitiveHitCache(generics.size()));
    // Only the flags need clearing, because results and hits are read only where the flag is set.
    std::fill(cache->holds.begin(), cache->holds.end(), 0);
    return *cache;
}

// The box trees take the thread index from the ray, so intersectAll must store it there before the
// first call.
int DefaultRayServer::queryStructure(int index, RayServerRay& ray) {
    setSegment(ray);
    switch (index) {
        case 0: return staticTree.intersect(ray);
        case 1: return movingTree.intersect(ray);
        case 2: return staticBoxTree.intersect(ray.threadIndex, ray);
        default: return movingBoxTree.intersect(ray.threadIndex, ray);
    }
}

void DefaultRayServer::releaseHandle(RayServerRay& ray, int threadIndex) {
    if (!ray.generatedGeometry) return;
    if (geometryManager)
        geometryManager->releaseGeometry(threadIndex, static_cast<GeometryGenerator*>(ray.generatedGeometry), 0);
    ray.generatedGeometry = nullptr;
}

// The first pass asks every structure, each limited by the nearest hit so far, so the last to
// answer holds the nearest. Later passes move the near limit behind the reported hit and repeat
// the choice. The callback ends the query by returning 0; when the hits run out it gets a closing
// call with result 0. Returns the number of hits reported.
int DefaultRayServer::intersectAll(RayServerRay& ray, int threadIndex, RayServerCallback* callback, double step) {
    // An index outside the build's threads has no record to use.
    if (!threads || threadIndex < 0 || threadIndex >= threadCount) return 0;
    RayServerThreadData& thread = threads[threadIndex];
    ray.raySerial = uint32_t(thread.queries);
    ++thread.queries;
    ray.rayLevel = thread.level;
    // Must come before the level is raised, since the cache is chosen by the current level.
    PrimitiveHitCache& cache = hitCache(thread);
    ++thread.level;
    ray.threadIndex = threadIndex;
    ray.generatedGeometry = nullptr;

    // Which structure or generic primitive (structureCount + i) holds a hit, with its result.
    int holds[structureCount] = {0, 0, 0, 0};
    int results[structureCount] = {0, 0, 0, 0};
    HeldHit hits[structureCount];
    const int genericCount = int(generics.size());
    int reporter = -1, result = 0;
    auto take = [&](int index, int r) {
        reporter = index;
        result = r;
    };

    clearHit(ray);
    for (int s = 0; s < structureCount; ++s)
        if (const int r = queryStructure(s, ray)) {
            holds[s] = 1;
            results[s] = r;
            hits[s] = HeldHit::of(ray);
            take(s, r);
        }
    for (int i = 0; i < genericCount; ++i) {
        setSegment(ray);
        const int r = generics[size_t(i)]->intersect(ray);
        cache.results[size_t(i)] = r;
        if (r) {
            cache.holds[size_t(i)] = 1;
            cache.hits[size_t(i)] = HeldHit::of(ray);
            // Generic primitives are numbered after the four trees, so the third one is 6.
            take(structureCount + i, r);
        }
    }
    if (reporter < 0) {
        callback->onIntersection(ray, 0, 0);
        --thread.level;
        return 0;
    }
    int more = callback->onIntersection(ray, result, 0);
    // Released only after the callback, which may still need the generated geometry.
    releaseHandle(ray, threadIndex);
    int hitCount = 1;
    // A step below 0 (or NaN) would let the near limit fall back before a hit already
    // reported, and the hits before it would be reported again.
    const double advance = step > 0.0 ? step : 0.0;

    while (more) {
        // The reported id and distance must be read before clearHit wipes them.
        ray.skipID = ray.hitID;
        ray.tmin = std::max(ray.tmin, ray.hitDistance + advance);
        ray.segmentStart = ray.tmin;
        clearHit(ray);
        const int reported = reporter;
        reporter = -1;
        // Held hits of the first pass come in order of increasing closeness, so copying needs
        // no distance comparison; the structure just reported and those without a hit are
        // queried again behind the new near limit.
        for (int s = 0; s < structureCount; ++s) {
            // Say the four trees held 9, 5, nothing and 3, and 3 was reported. Now 9 and then 5
            // are copied back, and the last two trees are searched only up to 5. The reported
            // structure is always the last one holding a hit, so no held hit follows it that could
            // overwrite a nearer find.
            if (holds[s] && s != reported) {
                hits[s].copyTo(ray);
                take(s, results[s]);
            } else if (const int r = queryStructure(s, ray)) {
                holds[s] = 1;
                results[s] = r;
                hits[s] = HeldHit::of(ray);
                take(s, r);
            } else {
                holds[s] = 0;
            }
        }
        for (int i = 0; i < genericCount; ++i) {
            const size_t k = size_t(i);
            if (cache.holds[k] && structureCount + i != reported) {
                cache.hits[k].copyTo(ray);
                take(structureCount + i, cache.results[k]);
                continue;
            }
            setSegment(ray);
            const int r = generics[k]->intersect(ray);
            cache.results[k] = r;
            cache.holds[k] = r ? 1 : 0;
            if (r) {
                cache.hits[k] = HeldHit::of(ray);
                take(structureCount + i, r);
            }
        }
        if (reporter < 0) {
            callback->onIntersection(ray, 0, hitCount);
            break;
        }
        ++hitCount;
        more = callback->onIntersection(ray, result, hitCount);
        releaseHandle(ray, threadIndex);
    }
    --thread.level;
    return hitCount;
}

DefaultRayServer* newDefaultRayServer() { return new (std::nothrow) DefaultRayServer(); }

void releaseRayServer(RayServerInterface* server) { delete server; }

}  // namespace QUtils
