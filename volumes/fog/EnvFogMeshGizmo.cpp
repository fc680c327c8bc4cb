// EnvFogMeshGizmo: bounds an EnvironmentFog by a closed triangle mesh. At every frame begin the
// mesh of its geometry plug-in goes, transformed to world space, into a triangle tree that
// answers the fog's questions until frame end; the gizmo also hands the fog its own lights and
// fade-out radius.
#include "volumes/fog/EnvFogMeshGizmo.h"

#include "framework/light/LightInterfaces.h"
#include "geometry/mesh/MeshInfo.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "volumes/fog/NewPlugin.h"

using namespace QUtils;

namespace fog {

namespace {

constexpr InterfaceID staticGeomSourceID = 0x77770003;

// The names here must match the strings that the constructor binds and the "lights" that
// readLightList looks up.
class EnvFogMeshGizmoParams : public QuilParameterListDesc {
public:
    EnvFogMeshGizmoParams() {
        addParamTransform("transform", 1, Transform(1), PARAM_SINGLE);
        addParamPlugin("geometry", staticGeomSourceID, PARAM_SINGLE);
        addParamPlugin("lights", LightInterfaceIDs::Light, PARAM_LIST);
        // The fog's shadeGizmos counts a gizmo radius as fading only above 1e-6, so the default of
        // 0 leaves uniform fog on the analytic path.
        addParamFloat("fade_out_radius", 0.0f, PARAM_SINGLE, "fade out effect for the edges");
    }
};

EnvFogMeshGizmoParams gizmoParams;

}  // namespace

// EnvironmentFog::frameBegin reads its own list through this function too. A list that is given
// but empty yields an empty table, which callers can tell from the null of a list not given.
LightTable* readLightList(QuilParameterList* params) {
    QuilPluginParameter* list = params ? params->getGivenParam("lights") : nullptr;
    if (!list) return nullptr;
    LightTable* table = new LightTable(lightTableStep);
    const int count = list->getCount(0.0);
    table->setCount(count > 0 ? count : 0, true);
    for (int i = 0; i < table->count(); ++i) {
        // An entry without a light stays in the table as null, so index i keeps matching position
        // i of the list and readers have to check each entry.
        PluginBase* light = list->getObject(i, 0.0);
        (*table)[i] = light ? light->getInterface(LightInterfaceIDs::Light) : nullptr;
    }
    return table;
}

// Only three parameters are bound to fields; "lights" is left out because frameBegin turns it into
// a table of interfaces.
EnvFogMeshGizmo::EnvFogMeshGizmo(QuilPluginDesc* desc) : QuilPlugin(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("transform", &transform);
    params->setParamCache("geometry", &geometry);
    params->setParamCache("fade_out_radius", &fadeOutRadius);
}

EnvFogMeshGizmo::~EnvFogMeshGizmo() { delete lights; }

// EnvFogGizmoInterface::of casts the returned pointer straight back to the gizmo interface, so it
// has to point at that base and not at another part of the object.
PluginInterface* EnvFogMeshGizmo::getInterface(InterfaceID id) {
    if (id == EnvFogGizmoInterface::ID) return static_cast<EnvFogGizmoInterface*>(this);
    return QuilPlugin::getInterface(id);
}

// The mesh is rebuilt at every call, but the light table is read once and kept until the
// destructor. Without a renderer the mesh is built for time 0 with one thread and no progress
// output.
void EnvFogMeshGizmo::frameBegin(QuilRenderer* renderer) {
    QuilPlugin::frameBegin(renderer);
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    QuilFrameData* frame = renderer ? renderer->getFrameData() : nullptr;
    buildMesh(frame ? frame->frameTime : 0.0, sequence ? sequence->progress : nullptr,
              sequence ? sequence->threadManager : nullptr, sequence ? sequence->threadCount : 1);
    if (!lights) lights = readLightList(getParameterList());
}

void EnvFogMeshGizmo::frameEnd(QuilRenderer* renderer) {
    mesh.reset();
    QuilPlugin::frameEnd(renderer);
}

void EnvFogMeshGizmo::buildMesh(double time, ProgressCallback* progress, ThreadManager* threadManager,
                                int threadCount) {
    // A fresh mesh replaces the old one before any early return, so no triangles of an earlier
    // frame survive a failure below.
    mesh.reset(new GizmoMesh);
    if (!geometry) return;
    auto* info = static_cast<MeshInfoInterface*>(geometry->getInterface(InterfaceIDs::MeshInfo));
    if (!info) {
        if (progress) {
            const char* name = getPluginName();
            progress->warning("Invalid geometry source for environmnet fog \"%s\" !\n", name ? name : "");
            progress->warning("Only GeomStaticMesh or another plugin with the EXT_MESH_INFO interface are supported.\n");
        }
        return;
    }
    MeshInfo* meshInfo = info->getMeshInfo(time);
    if (!meshInfo) return;
    meshInfo->setup(progress);
    const int numFaces = meshInfo->getNumFaces();
    const int numVertices = meshInfo->getNumVertices();
    const Vector* vertices = meshInfo->getVertices();
    const int* faces = meshInfo->getFaces();
    // With either array missing the loop adds nothing, yet the mesh info is still released below.
    for (int f = 0; vertices && faces && f < numFaces; ++f) {
        Vector corner[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            const int v = faces[3 * f + k];
            // Once one index is out of range the flag stays false, so the remaining corners are
            // not computed and the whole face is dropped. Face 2 reads entries 6, 7 and 8.
            valid = valid && v >= 0 && v < numVertices;
            if (valid) corner[k] = transform.m * vertices[v] + transform.offs;
        }
        // Triangle numbers start at 1 and follow the source face, so a dropped face leaves a gap
        // instead of renumbering the later ones.
        if (valid) mesh->addTriangle(corner[0], corner[1], corner[2], f + 1);
    }
    // The vertex and face pointers came from this mesh info and must not be used past this call.
    info->releaseMeshInfo(meshInfo);
    mesh->build(threadManager, threadCount);
}

// Between frames there is no mesh, and the answer is then zero crossings.
int EnvFogMeshGizmo::getIntervals(QuilContext& rc, const Vector& p, const Vector& q, GizmoInterval* records,
                                  int capacity) {
    return mesh ? mesh->getIntervals(rc.threadIndex, p, q, records, capacity, this) : 0;
}

// Without a mesh the answer is twice the limit, which the interface defines as nothing near: a
// limit of 5 gives 10.
void EnvFogMeshGizmo::getFadeDistance(const Vector& p, float limit, float& distance) {
    distance = mesh ? mesh->getFadeDistance(p, limit) : 2.0f * limit;
}

EnvFogMeshGizmoDesc::EnvFogMeshGizmoDesc()
    : UserPluginDesc<EnvFogMeshGizmo>(2010030102, "EnvFogMeshGizmo", &gizmoParams, {EnvFogGizmoInterface::ID}) {}

Plugin* EnvFogMeshGizmoDesc::newPlugin(PluginBase*) { return newPluginOrNull<EnvFogMeshGizmo>(this); }

}  // namespace fog
