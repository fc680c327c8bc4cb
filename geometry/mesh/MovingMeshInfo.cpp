/*
 * Pairs a source's meshes at two times into one moving mesh, builds a face tree over the motion on
 * request, and caches the pairs by time. A pair takes its faces from the first mesh and its corner
 * positions from both ends. Tree builds and releases are counted under treeLock, so calls must be
 * balanced, and a pair that is not moving passes them on to the start mesh. The cache hands out
 * counted pairs and gives both meshes back to the source after the last release.
 */
#include "geometry/mesh/MovingMeshInfo.h"

#include <cmath>

#include "framework/plugin/Allocation.h"
#include "geometry/mesh/MeshMath.h"

using QUtils::Vector;

namespace {

// Vertex indices of face f name vertices of a mesh with n vertices.
bool indicesWithin(const int* face, int n) {
    return face[0] >= 0 && face[0] < n && face[1] >= 0 && face[1] < n && face[2] >= 0 && face[2] < n;
}

// Length of the edge cross product, formed as the face normal is.
float normalLength(const Vector* vertices, const int* face) {
    const Vector& p0 = vertices[face[0]];
    // This is twice the triangle's area: a right angle between edges of 1 and 2 gives 2.
    return meshmath::crossRounded(vertices[face[1]] - p0, vertices[face[2]] - p0).length();
}

}  // namespace

// The index is not checked here; fillMotionTree only adds faces whose corners exist in both
// meshes. faceSource must be the pair itself.
void MeshInfoFace_mb::getCorners(void* faceSource, float start[3][3], float end[3][3]) const {
    DefMovingMeshInfo* mesh = static_cast<DefMovingMeshInfo*>(faceSource);
    const Vector* first = mesh->getFirstMesh()->getVertices();
    const Vector* last = mesh->getEndMesh()->getVertices();
    const int* face = mesh->getFirstMesh()->getFaces() + 3 * static_cast<int64_t>(index);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            start[i][k] = first[face[i]][k];
            end[i][k] = last[face[i]][k];
        }
}

// With differing counts, say 100 and 101 vertices, the first mesh stands for both ends. The second
// is still kept, because the cache matches on its time and has to release it.
DefMovingMeshInfo::DefMovingMeshInfo(MeshInfo* first, MeshInfo* second)
    : firstMesh(first),
      secondMesh(second),
      endMesh(first->getNumVertices() == second->getNumVertices() && first->getNumFaces() == second->getNumFaces()
                  ? second
                  : first) {
    QUtils::initCriticalSection(treeLock);
}

DefMovingMeshInfo::~DefMovingMeshInfo() {
    // Only the uses this pair took: another holder of the start mesh may still trace its tree.
    if (!isMoving())
        for (; treeUses > 0; --treeUses) firstMesh->releaseFaceTree();
    if (motionTree) {
        motionTree->freeTree();
        delete motionTree;
    }
    QUtils::deleteCriticalSection(treeLock);
}

// Returns the memory in use only when this call builds the motion tree; later calls add a use and
// return 0.
int DefMovingMeshInfo::buildMotionTree(QUtils::ThreadManager* threadManager) {
    QUtils::os::SectionGuard guard(treeLock);
    ++treeUses;
    if (!isMoving()) return firstMesh->buildFaceTree(threadManager);
    if (motionTree) return 0;
    motionTree = new MeshInfoTree_mb;
    // Faces carry just an index, so the tree needs the pair to look up their corners.
    motionTree->faceSource = this;
    fillMotionTree();
    motionTree->multiThreaded = 1;
    motionTree->build(nullptr, threadManager);
    return static_cast<int>(motionTree->getMemoryUsage());
}

int DefMovingMeshInfo::releaseMotionTree() {
    QUtils::os::SectionGuard guard(treeLock);
    if (treeUses < 1) return 0;  // nothing of ours to give back
    --treeUses;
    if (!isMoving()) return firstMesh->releaseFaceTree();
    // After two builds, the first release returns 0 and the second frees the tree.
    if (treeUses > 0 || !motionTree) return 0;
    const int memory = static_cast<int>(motionTree->getMemoryUsage());
    motionTree->freeTree();
    delete motionTree;
    motionTree = nullptr;
    return memory;
}

void DefMovingMeshInfo::fillMotionTree() {
    const int numFaces = firstMesh->getNumFaces();
    const int* faces = firstMesh->getFaces();
    const Vector* start = firstMesh->getVertices();
    const Vector* end = endMesh->getVertices();
    const int numStart = firstMesh->getNumVertices();
    const int numEnd = endMesh->getNumVertices();
    for (int i = 0; i < numFaces; ++i) {
        const int* face = faces + 3 * static_cast<int64_t>(i);
        // Faces naming missing vertices were reported at set-up; they have no place here.
        if (!indicesWithin(face, numStart) || !indicesWithin(face, numEnd)) continue;
        const float atStart = normalLength(start, face);
        const float atEnd = normalLength(end, face);
        if (!std::isfinite(atStart) || !std::isfinite(atEnd)) continue;
        // A face with area at just one end stays, since it opens or closes during the motion.
        if (atStart < 1e-12f && atEnd < 1e-12f) continue;  // a line or point all the way
        MeshInfoFace_mb f;
        // The mesh's own face number is kept, so skipped faces leave gaps: without face 1, the
        // tree holds 0 and 2.
        f.index = i;
        motionTree->addFace(f);
    }
}

MovingMeshInfoReference* MovingMeshCache::get(MeshInfoInterface* source, double t0, double t1) {
    const double tolerance = timeTolerance;
    for (int i = 0; i < entries.count(); ++i) {
        MovingMeshInfoReference* cached = entries[i];
        // Both times must lie strictly within the tolerance, and a hit adds a use that needs its
        // own release.
        if (cached && std::fabs(cached->getFirstMesh()->getTime() - t0) < tolerance &&
            std::fabs(cached->getSecondMesh()->getTime() - t1) < tolerance) {
            ++cached->refCount;
            return cached;
        }
    }
    MeshInfo* m0 = source->getMeshInfo(t0);
    MeshInfo* m1 = source->getMeshInfo(t1);
    m0->setup(nullptr);
    m1->setup(nullptr);
    MovingMeshInfoReference* pair = new MovingMeshInfoReference(m0, m1);
    try {
        for (int i = 0; i < entries.count(); ++i) {
            // Slots emptied by release are refilled before the list grows.
            if (!entries[i]) {
                entries[i] = pair;
                return pair;
            }
        }
        entries.append(pair);
    } catch (...) {
        // A failed append leaves the pair without an owner, so it and both meshes are given up
        // here.
        delete pair;
        source->releaseMeshInfo(m0);
        source->releaseMeshInfo(m1);
        throw;
    }
    return pair;
}

void MovingMeshCache::release(MeshInfoInterface* source, MovingMeshInfoReference* mesh) {
    if (!mesh) return;
    for (int i = 0; i < entries.count(); ++i) {
        if (entries[i] != mesh) continue;
        // A count of 2 drops to 1 and the pair stays; a count of 1 goes on to clear the slot.
        if (mesh->refCount-- > 1) return;
        entries[i] = nullptr;
        break;
    }
    // The pair goes first: it may still give back uses of the start mesh's face tree.
    MeshInfo* first = mesh->getFirstMesh();
    MeshInfo* second = mesh->getSecondMesh();
    delete mesh;
    source->releaseMeshInfo(first);
    source->releaseMeshInfo(second);
}
