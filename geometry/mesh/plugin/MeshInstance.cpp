/*
 * Compiles one scene node's use of a mesh into shade data and generators, and answers shading
 * queries from them. compileGeometry first obtains the shade data, then creates either copied
 * generators or on-demand meshes, a single object for one motion sample and one per interval for
 * several. Generators hold pointers to the shade data, so they are deleted first. compiledCount
 * records how many samples were compiled and gives the array lengths at deletion, so it must not
 * change before the arrays are gone.
 */
#include "geometry/mesh/plugin/MeshInstance.h"

#include <cmath>

#include "geometry/mesh/plugin/DynamicMesh.h"
#include "geometry/mesh/plugin/GeomStaticMesh.h"
#include "geometry/mesh/plugin/MeshGeomGen.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;

// The dynamic flag is copied here, so a later change of the plug-in's parameter does not reach an
// existing instance.
MeshInstance::MeshInstance(GeomStaticMesh* plugin, NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                           InstanceRegistrar* registrar, PluginBase* lightList, const TraceTransform& baseTransform,
                           int nodeValue2, const char* userAttributeText, int primaryVisible)
    : BaseMeshInstance(plugin, plugin, material, bsdf, nodeValue1, registrar, lightList, baseTransform, nodeValue2,
                       userAttributeText, primaryVisible),
      sourcePlugin(plugin),
      dynamic(plugin->getDynamicGeometry()) {}

MeshInstance::~MeshInstance() {
    // The core clears before it deletes; shade data left by a compile without a clear go here.
    deleteGenerators();
    deleteShadeData();
}

PluginInterface* MeshInstance::getInterface(InterfaceID id) {
    if (id == InterfaceIDs::QueryShadeData) return static_cast<QueryShadeDataInterface*>(this);
    // Callers that ask for this ID know the answer is the material object, not an interface.
    if (id == InterfaceIDs::NodeMaterial) return reinterpret_cast<PluginInterface*>(material);
    return BaseMeshInstance::getInterface(id);
}

// Can run ahead of compileGeometry, which then reuses the result. A count of 1 makes one static
// object; a count of 3 makes two moving ones, one per interval.
void MeshInstance::compileShadeData(QuilRenderer* renderer, const TraceTransform* transforms, const double* times,
                                    int count) {
    // The test is on the count alone: a repeat with as many samples keeps the shade data and
    // ignores the new transforms and times until clearGeometry resets the count.
    if (count == compiledCount) return;
    if (compiledCount > 0) {
        // Has to run while compiledCount still holds the old count, which is the length of the
        // array being freed.
        deleteShadeData();
        BaseMeshInstance::clearGeometry(renderer);
    }
    BaseMeshInstance::compileGeometry(renderer, transforms, times, count);
    if (sampleCount == 0) return;  // the source has no meshes
    compiledCount = count;
    invTimeSpan = count > 1 ? 1.0 / (times[count - 1] - times[0]) : 1.0;
    if (count == 1) {
        staticShadeData = new BaseMeshShadeData<0>(0, this);
        return;
    }
    // The empty parentheses null the entries. If a later allocation throws, cleanup can still walk
    // the whole array, since deleting null does nothing.
    movingShadeData = new BaseMeshShadeData<1>*[count - 1]();
    for (int i = 0; i < count - 1; ++i) movingShadeData[i] = new BaseMeshShadeData<1>(i, this);
}

void MeshInstance::compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms, const double* times,
                                   int count) {
    if (count < 1) return;
    // The old generators point into shade data that the next call may replace, so they have to go
    // first.
    deleteGenerators();
    compileShadeData(renderer, transforms, times, count);
    if (compiledCount == 0) return;
    // compileDynamic returns true on both of its paths, so the copied generators below are built
    // just for instances without the dynamic flag.
    if (dynamic && compileDynamic(renderer)) return;
    if (count == 1) {
        staticGen = new StaticMeshGeomGen(this, staticShadeData);
        staticGen->setup(renderer);
        return;
    }
    movingGens = new MovingMeshGeomGen*[count - 1]();
    for (int i = 0; i < count - 1; ++i) {
        movingGens[i] = new MovingMeshGeomGen(this, i, movingShadeData[i]);
        movingGens[i]->setup(renderer);
    }
}

bool MeshInstance::compileDynamic(QuilRenderer* renderer) {
    if (compiledCount == 1) {
        staticDMesh = new StaticDMesh(this, staticShadeData);
        staticDMesh->setup(renderer);
        return true;
    }
    movingDMeshes = new MovingDMesh*[compiledCount - 1]();
    for (int i = 0; i < compiledCount - 1; ++i) {
        movingDMeshes[i] = new MovingDMesh(this, i, movingShadeData[i], sourcePlugin);
        movingDMeshes[i]->setup(renderer);
    }
    return true;
}

// Needs at least two samples with different first and last times, as it divides by their span.
double MeshInstance::normalisedSampleTime(int j) const {
    const double* t = sampleTimes;
    return (t[j] - t[0]) / (t[sampleCount - 1] - t[0]);
}

// Finds the last interval that starts at or before t, clamped at both ends. With sample times 0, 1
// and 3, t = 1 gives interval 1, t = 5 also gives 1 and t = -1 gives 0.
int MeshInstance::intervalAtTime(double t) const {
    int j = 0;
    while (j + 1 <= sampleCount - 2 && sampleTimes[j + 1] <= t) ++j;
    return j;
}

// Same search on the 0 to 1 scale. Sample times 0, 1 and 3 start interval 1 at 1/3, so 0.2 gives 0
// and 0.5 gives 1.
int MeshInstance::intervalAt(double tau) const {
    int j = 0;
    while (j + 1 <= sampleCount - 2 && normalisedSampleTime(j + 1) <= tau) ++j;
    return j;
}

// Takes time in the units of sampleTimes, whereas getShadeData below uses the context's normalised
// motion time. Mixing the two would pick the wrong interval.
QuilShadeData* MeshInstance::getShadeDataAtTime(double t) {
    if (staticShadeData) return staticShadeData;
    if (!movingShadeData) return nullptr;
    return movingShadeData[intervalAtTime(t)];
}

PluginBase* MeshInstance::getShadeData(QuilContext& rc) {
    if (staticShadeData) return staticShadeData->asShadeable();
    if (!movingShadeData) return nullptr;
    return movingShadeData[intervalAt(rc.motionTime)]->asShadeable();
}

// A compile fills one of these four members, so the order of the tests doesn't matter. Null is
// returned while just the shade data exist.
PluginBase* MeshInstance::getShadeInstance(QuilContext& rc) {
    // The shade instance that hits of the interval carry, copied or on-demand.
    if (staticGen) return staticGen->getShadeInstance();
    if (staticDMesh) return staticDMesh->shadeInstance.asShadeInstance();
    if (movingGens) return movingGens[intervalAt(rc.motionTime)]->getShadeInstance();
    if (movingDMeshes) return movingDMeshes[intervalAt(rc.motionTime)]->shadeInstance.asShadeInstance();
    return nullptr;
}

void MeshInstance::updateInstance(NodeMaterial* newMaterial, BSDFInterface* newBSDF, int newNodeValue1,
                                  void* registrationObject, PluginBase* newLightList, int newNodeValue2) {
    // Saved before the base call updates the instance, because the collector is told both the old
    // and the new material.
    NodeMaterial* previous = material;
    BaseMeshInstance::updateInstance(newMaterial, newBSDF, newNodeValue1, registrationObject, newLightList,
                                     newNodeValue2);
    if (staticGen && staticGen->getCollector()) staticGen->getCollector()->materialChanged(this, previous, material);
}

// Works for the copied static generator alone; otherwise the result's leading part is cleared and
// 0 returned. The hit ID is built as the reverse of setupHit: first ID 1000 and face 7 give 1007.
int MeshInstance::invertMapping(const Vector& uvw, int channel, IntersectionData& result) {
    if (!staticGen) {
        result.clearLeading();
        return 0;
    }
    const int found = BaseMeshInstance::invertMapping(uvw, channel, result);
    if (found) {
        result.shadeData = staticGen->getShadeData();
        result.shadeInstance = staticGen->getShadeInstance();
        result.quilShadeData = staticGen->getSurfaceShadeData();
        result.registration = registration;
        result.hitID = uint32_t(staticGen->getFirstFaceID() + result.faceIndex);
    }
    return found;
}

namespace {

// Per-interval objects of a moving compile: one for each of the count - 1 intervals.
template <class T>
void deleteIntervalObjects(T**& objects, int intervals) {
    // This early return covers a cleared instance, where compiledCount - 1 would be -1.
    if (!objects) return;
    for (int i = 0; i < intervals; ++i) delete objects[i];
    delete[] objects;
    objects = nullptr;
}

// Nulling the caller's pointer lets clearGeometry and the destructor both run this without
// deleting twice.
template <class T>
void deleteObject(T*& object) {
    delete object;
    object = nullptr;
}

}  // namespace

void MeshInstance::deleteGenerators() {
    deleteIntervalObjects(movingGens, compiledCount - 1);
    deleteObject(staticGen);
    deleteIntervalObjects(movingDMeshes, compiledCount - 1);
    deleteObject(staticDMesh);
}

void MeshInstance::deleteShadeData() {
    deleteIntervalObjects(movingShadeData, compiledCount - 1);
    deleteObject(staticShadeData);
}

int MeshInstance::clearGeometry(QuilRenderer* renderer) {
    deleteGenerators();
    deleteShadeData();
    // Reset after the deletions that depend on it. Zero also makes the next compile build afresh,
    // even for the same number of samples.
    compiledCount = 0;
    return BaseMeshInstance::clearGeometry(renderer);
}
