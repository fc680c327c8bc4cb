/*
 * Carries a mesh light through the stages of a render. Render begin fixes the thread count; frame
 * begin then fetches one mesh info per motion sample, builds the area tables from them and places
 * the render instance, before the area light's own frame begin runs. The tables read the geometry
 * back from the light through getVertex and getFace, so the mesh infos must be held while they are
 * built. Frame end drops the tables and thread contexts, while the instance and mesh infos stay
 * until clearGeometry.
 */
#include "lights/area/mesh/MeshLight.h"

#include <algorithm>
#include <new>

#include "framework/light/LightParams.h"
#include "geometry/mesh/BaseInstance.h"
#include "geometry/mesh/MeshInfo.h"
#include "geometry/mesh/QueryShadeData.h"
#include "qutils/MotionBlurInfo.h"
#include "qutils/Parameters.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/StaticGeometry.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

// The three area flags are the same ones MeshLight's constructor passes to its base, and the names
// must match its setParamCache calls. The defaults equal the initial values of the fields in the
// class.
MeshLightParams::MeshLightParams() : PhotoAreaLightParams(AREA_PARAM_NO_DECAY | AREA_PARAM_LIGHT_PORTAL | AREA_PARAM_DOUBLE_SIDED) {
    addParamPlugin("geometry", InterfaceIDs::StaticGeomSource, PARAM_SINGLE);
    addParamBool("ignoreLightNormals", true, PARAM_SINGLE);
    addParamTexture("tex", PARAM_SINGLE, "The light texture");
    addParamBool("use_tex", false, PARAM_SINGLE, "true if the texture should be used");
    addParamInt("tex_resolution", 256, PARAM_SINGLE, "The internal texture resolution");
    addParamBool("cache_tex", true, PARAM_SINGLE,
                 "When this is true the texture will be cached at tex_resolution x tex_resolution and this cached "
                 "texture will be used to determine the texture color for shadows rays(speeding up light "
                 "evaluation, especially for complex procedural textures)");
}

MeshLight::MeshLight(QuilPluginDesc* desc)
    : PhotoAreaLight(desc, AREA_PARAM_NO_DECAY | AREA_PARAM_LIGHT_PORTAL | AREA_PARAM_DOUBLE_SIDED), material(this) {
    QuilParameterList* params = getParameterList();
    // Without a parameter list geometry stays null, and frame begin then switches the light off.
    if (!params)
        return;
    params->setParamCache("geometry", &geometry);
    params->setParamCache("ignoreLightNormals", &ignoreLightNormals);
    params->setParamCache("tex", &tex);
    params->setParamCache("use_tex", &useTex);
    params->setParamCache("tex_resolution", &texResolution);
    params->setParamCache("cache_tex", &cacheTex);
}

// The render instance and the mesh infos go with clearGeometry, which the core calls before
// the light is deleted.
MeshLight::~MeshLight() { freeFrameTables(); }

PluginInterface* MeshLight::getInterface(InterfaceID id) {
    // The cast selects the RTLightInterface base of this object, which lies at another address
    // than the area light's part.
    if (id == LightInterfaceIDs::RTLight)
        return static_cast<RTLightInterface*>(this);
    return PhotoAreaLight::getInterface(id);
}

void MeshLight::renderBegin(QuilRenderer* renderer) {
    PhotoAreaLight::renderBegin(renderer);
    // This count also sizes the shade contexts taken at each frame begin, so render begin has to
    // run first.
    threadCount = renderer->getSequenceData()->threadCount;
    photoSamplerPools.init(threadCount);
}

void MeshLight::renderEnd(QuilRenderer* renderer) {
    PhotoAreaLight::renderEnd(renderer);
    photoSamplerPools.freeMem();
}

void MeshLight::frameBegin(QuilRenderer* r) {
    // Only the plugin base's frame begin runs here, so that geometry and enabled are tested before
    // any work is done. The area light's own version waits until the tables and the instance
    // exist.
    QuilPluginInterface::frameBegin(r);
    QuilSequenceData* sequence = r->getSequenceData();
    ProgressCallback* log = sequence->progress;
    if (!geometry) {
        if (log)
            log->printMessage("\"geometry\" parameter missing for mesh light \"%s\" !\n", getPluginName());
        enabled = 0;
        return;
    }
    if (!enabled)
        return;
    takeThreadContexts(r);
    // A render instance still held (no clearGeometry since the last frame) is deleted, never
    // just forgotten.
    deleteInstance(r);
    // The parameters again, with the light's transforms at the frame's motion samples.
    CommonLight::frameBegin(r);
    const QuilFrameData* frame = r->getFrameData();
    blurStart = frame->blurStart;
    blurEnd = frame->blurEnd;
    motionBlurOn = sequence->motionBlurOn ? 1 : 0;
    shutterEfficiency = getShutterEfficiency(sequence);
    if (takeMeshInfos(r, true)) {
        buildTimeSamples(r);
        makeInstance(r);
        normalMatrices.resize(size_t(motionSamples));
        // Normals need the cofactor matrix to stay perpendicular under uneven scaling. Scaling x
        // by 2 turns the tangent (1, -1, 0) into (2, -1, 0); the cofactors (1, 2, 2) turn the
        // normal (1, 1, 0) into (1, 2, 0), and their dot product is still 0.
        for (int i = 0; i < motionSamples; ++i)
            normalMatrices[size_t(i)] = cofactorMatrix(motionSamples < 2 ? transform.m : sampleTransforms[i].m);
    }
    PhotoAreaLight::frameBegin(r);
    // No instance means that the geometry gave no meshes or that newInstance returned null; either
    // way the light is off for this frame.
    if (!instance)
        enabled = 0;
    renderer = r;
}

void MeshLight::frameEnd(QuilRenderer* r) {
    PhotoAreaLight::frameEnd(r);
    for (int i = 0; i < photoSamplerPools.count(); ++i)
        photoSamplerPools.pool(i)->recycle();
    // This must come before renderer is set to null: the contexts are handed back through that
    // pointer, and without it the list would be cleared with nothing released.
    releaseThreadContexts();
    freeFrameTables();
    renderer = nullptr;
    // Until the next frame begin the light answers as a disabled light.
    enabled = 0;
}

// Nothing in here needs the renderer, which is why the destructor can call it as well as frame
// end.
void MeshLight::freeFrameTables() {
    timeSamples.clear();
    sampleMovement.clear();
    textureCaches.clear();
    textureCacheInUse = 0;
    faceNormals.clear();
    vertexNormals.clear();
}

void MeshLight::takeThreadContexts(QuilRenderer* r) {
    // Contexts left from an earlier frame go back through the stored renderer, so this runs before
    // renderer is replaced below.
    releaseThreadContexts();
    threadContexts.assign(size_t(threadCount > 0 ? threadCount : 0), nullptr);
    for (int i = 0; i < threadCount; ++i)
        threadContexts[size_t(i)] = r->newShadeContext(i);
    renderer = r;
}

void MeshLight::releaseThreadContexts() {
    for (QuilContext* context : threadContexts)
        if (context && renderer)
            renderer->releaseShadeContext(context);
    threadContexts.clear();
}

void MeshLight::reportMissingMeshInterface(QuilRenderer* r) {
    ProgressCallback* log = r->getSequenceData()->progress;
    if (!log)
        return;
    log->printMessage("Invalid geometry source for mesh light \"%s\" !\n", getPluginName());
    log->printMessage("Only GeomStaticMesh or another plugin with the EXT_MESH_INFO interface are supported.\n");
}

// One mesh info per time sample, fetched only when fewer are held: at the frame time for one
// sample, else at the motion samples' times. Frame begin reports a geometry without meshes.
bool MeshLight::takeMeshInfos(QuilRenderer* r, bool report) {
    const int n = motionSamples < 2 ? 1 : motionSamples;
    // Infos already held are used again, so compileGeometry works on the meshes that frame begin
    // fetched. After clearGeometry the next call fetches new ones.
    if (int(meshInfos.size()) >= n && meshSource)
        return true;
    auto* source = static_cast<MeshInfoInterface*>(PluginBase::getInterface(geometry, InterfaceIDs::MeshInfo));
    if (!source) {
        if (report)
            reportMissingMeshInterface(r);
        return false;
    }
    // Old infos are returned to the source they came from, so this has to happen before meshSource
    // changes.
    releaseMeshInfos();
    meshSource = source;
    for (int i = 0; i < n; ++i) {
        const double t = n == 1 ? r->getFrameData()->frameTime : motionSampleTime(r, i, n);
        MeshInfo* mesh = source->getMeshInfo(t);
        // One missing mesh gives up the whole set: those already fetched are released, so the list
        // never stays partly filled. Nothing is printed in this case.
        if (!mesh) {
            releaseMeshInfos();
            return false;
        }
        mesh->setup(nullptr);
        meshInfos.push_back(mesh);
    }
    return true;
}

// The list and its source are reset together, so a second call finds nothing to release.
void MeshLight::releaseMeshInfos() {
    if (meshSource)
        for (MeshInfo* mesh : meshInfos)
            meshSource->releaseMeshInfo(mesh);
    meshInfos.clear();
    meshSource = nullptr;
}

void MeshLight::buildTimeSamples(QuilRenderer* r) {
    QuilSequenceData* sequence = r->getSequenceData();
    const int n = motionSamples < 2 ? 1 : motionSamples;
    timeSamples.clear();
    for (int i = 0; i < n; ++i) {
        timeSamples.emplace_back(new MeshLightAtTime);
        // build calls back into getNumVertices, getVertex, getNumFaces and getFace for sample i.
        timeSamples.back()->build(*this, i, sequence->progress, sequence->threadManager);
    }
    // How far vertices move beyond the light's translation from one sample to the next.
    sampleMovement.assign(size_t(n), 0.0);
    // The last sample has no successor and keeps 0. With a single sample the loop does not run, so
    // sampleTransforms is not read.
    for (int h = 0; h + 1 < n; ++h) {
        const MeshLightAtTime& a = *timeSamples[size_t(h)];
        const MeshLightAtTime& b = *timeSamples[size_t(h + 1)];
        const TracePoint shift = sampleTransforms[h + 1].offs - sampleTransforms[h].offs;
        double most = shift.length();  // samples that do not interpolate keep sample h's mesh
        if (interpolates(h)) {
            most = 0.0;
            for (int v = 0; v < a.numVertices; ++v) {
                // The light's own shift is taken out of the vertex's path. If the light moves by
                // (5, 0, 0) and a vertex goes from x = 1 to x = 8, d is (2, 0, 0) and counts as 2.
                const TracePoint d = TracePoint(b.vertices[size_t(v)]) - TracePoint(a.vertices[size_t(v)]) - shift;
                most = std::max(most, d.length());
            }
        }
        sampleMovement[size_t(h)] = most;
    }
}

// Sample h + 1 blends with sample h when both have the same faces over the same vertices.
bool MeshLight::interpolates(int h) const {
    // The last sample has nothing to blend with, and this test also keeps the index h + 1 below in
    // range.
    if (h + 1 >= int(timeSamples.size()))
        return false;
    const MeshLightAtTime& a = *timeSamples[size_t(h)];
    const MeshLightAtTime& b = *timeSamples[size_t(h + 1)];
    return a.numFaces == b.numFaces && a.numVertices == b.numVertices;
}

// Gives one transform and one time per motion sample, or the light's transform at the frame time
// when there are fewer than two. makeInstance and compileGeometry both use it, so shade data and
// geometry are compiled for the same motion.
void MeshLight::compileTimes(QuilRenderer* r, std::vector<TraceTransform>& transforms, std::vector<double>& times) {
    const int n = motionSamples < 2 ? 1 : motionSamples;
    transforms.resize(size_t(n));
    times.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        transforms[size_t(i)] = n == 1 ? transform : sampleTransforms[i];
        times[size_t(i)] = n == 1 ? r->getFrameData()->frameTime : motionSampleTime(r, i, n);
    }
}

void MeshLight::makeInstance(QuilRenderer* r) {
    geometrySource = static_cast<StaticGeomSourceInterface*>(
        PluginBase::getInterface(geometry, InterfaceIDs::StaticGeomSource));
    // Both frame begin and compileGeometry call this; whichever comes second finds the instance
    // and leaves it alone.
    if (instance || !geometrySource)
        return;
    instance = geometrySource->newInstance(&material, nullptr, objectID, geometryRegistrar(), nullptr, transform, 0,
                                           nullptr, invisible ? 0 : 1);
    if (!instance)
        return;
    auto* query = static_cast<QueryShadeDataInterface*>(instance->getInterface(InterfaceIDs::QueryShadeData));
    if (!query)
        return;
    std::vector<TraceTransform> transforms;
    std::vector<double> times;
    compileTimes(r, transforms, times);
    const int n = int(times.size());
    // The shade data is compiled for all times first, since the lookups below ask for it by those
    // same times.
    query->compileShadeData(r, transforms.data(), times.data(), n);
    if (n == 1) {
        shadeDataStatic = query->getShadeDataAtTime(times[0]);
        return;
    }
    // One entry per interval between samples, taken at the interval's start. Three samples give
    // two entries, at times[0] and times[1].
    shadeDataPerSample.resize(size_t(n - 1));
    for (int i = 0; i < n - 1; ++i)
        shadeDataPerSample[size_t(i)] = query->getShadeDataAtTime(times[size_t(i)]);
}

// The instance clears its geometry before its source deletes it. The shade data pointers were
// obtained through the instance, so they are dropped along with it. Calling this with no instance
// is harmless.
void MeshLight::deleteInstance(QuilRenderer* r) {
    if (instance) {
        instance->clearGeometry(r);
        if (geometrySource)
            geometrySource->deleteInstance(instance);
    }
    instance = nullptr;
    shadeDataStatic = nullptr;
    shadeDataPerSample.clear();
}

void MeshLight::compileGeometry(QuilRenderer* r) {
    // Passing false keeps quiet about a geometry without meshes, which frame begin has already
    // reported.
    if (!geometry || !takeMeshInfos(r, false))
        return;
    makeInstance(r);
    if (!instance)
        return;
    std::vector<TraceTransform> transforms;
    std::vector<double> times;
    compileTimes(r, transforms, times);
    instance->compileGeometry(r, transforms.data(), times.data(), int(times.size()));
    // Only a light with a single time sample is registered, and only when there is a registrar.
    if (times.size() == 1 && geometryRegistrar())
        geometryRegistrar()->registerMeshLight(this);
}

// Every light that has a geometry lets go of its instance and mesh infos, enabled or not, so
// that nothing is left behind.
void MeshLight::clearGeometry(QuilRenderer* r) {
    if (!geometry)
        return;
    deleteInstance(r);
    releaseMeshInfos();
}

// A sample that is not held counts as empty, so a table built from it has no vertices. getVertex
// and getFace make no such check: their callers must keep to the held samples and to the counts
// given here and by getNumFaces.
int MeshLight::getNumVertices(int sample) {
    return sample >= 0 && sample < int(meshInfos.size()) ? meshInfos[size_t(sample)]->getNumVertices() : 0;
}

int MeshLight::getNumFaces(int sample) {
    return sample >= 0 && sample < int(meshInfos.size()) ? meshInfos[size_t(sample)]->getNumFaces() : 0;
}

Vector MeshLight::getVertex(int vertex, int sample) {
    const Vector p = meshInfos[size_t(sample)]->getVertices()[vertex];
    // The transform belongs to the same motion sample as the mesh, so the vertex comes out where
    // the light stands at that time.
    const TraceTransform& tm = motionSamples < 2 ? transform : sampleTransforms[sample];
    return (tm * TracePoint(p)).toVector();
}

void MeshLight::getFace(int face, int& v0, int& v1, int& v2, int sample) {
    // Each face takes three consecutive indices: face 4 reads entries 12, 13 and 14.
    const int* f = meshInfos[size_t(sample)]->getFaces() + 3 * size_t(face);
    v0 = f[0];
    v1 = f[1];
    v2 = f[2];
}

}  // namespace QUtils

namespace {

// Declared ahead of meshLightDesc, which receives its address: objects at this level in one source
// file are constructed in order of declaration.
QUtils::MeshLightParams meshLightParams;

// Announces the plugin's name, its parameters and the interface ids it offers; the RTLight id
// listed here is the one MeshLight::getInterface answers itself.
class MeshLightDesc final : public UserPluginDesc<QUtils::MeshLight> {
public:
    MeshLightDesc()
        : UserPluginDesc<QUtils::MeshLight>(2009040601, "LightMesh", &meshLightParams,
                                            {QUtils::LightInterfaceIDs::Light, InterfaceIDs::GeomGen,
                                             QUtils::LightInterfaceIDs::RTLight}) {}
};

MeshLightDesc meshLightDesc;

}  // namespace

QUIL_SINGLE_PLUGIN_LIBRARY("LightMesh", "Mesh light plugin for Quil", meshLightDesc)
