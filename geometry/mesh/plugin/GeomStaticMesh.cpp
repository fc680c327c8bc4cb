/*
 * Serves a triangle mesh to the renderer: declares its parameters, builds the mesh for a requested
 * time and creates the per-node instances that show it. Built meshes sit in a table searched by
 * time and are counted by reference, so each getMeshInfo needs one matching releaseMeshInfo. A
 * miss in the table goes to buildMesh, which fetches the parameters by name. The descriptor at the
 * end ties the parameter list to the plug-in and creates it for the host.
 */
#include "geometry/mesh/plugin/GeomStaticMesh.h"

#include <cmath>
#include <new>

#include "geometry/mesh/plugin/MeshInstance.h"

using namespace QUtils;

namespace {

constexpr InterfaceID staticGeomSourceID = InterfaceIDs::StaticGeomSource;
// Meshes asked for at times closer than this are the same mesh (the single-precision 1e-6).
constexpr double sameTimeTolerance = double(1e-6f);

// buildMesh and the constructor look these parameters up by the same strings, so a name changed
// here has to change there too.
struct GeomStaticMeshParams : QuilParameterListDesc {
    GeomStaticMeshParams() {
        addParam("vertices", TYPE_VECTOR, PARAM_LIST);
        addParam("faces", TYPE_INT, PARAM_LIST);
        addParam("normals", TYPE_VECTOR, PARAM_LIST);
        addParam("faceNormals", TYPE_INT, PARAM_LIST);
        addParam("map_channels", TYPE_LIST, PARAM_LIST,
                 "A list of mapping channels; each channel itself is a list of 3 elements - the channel index, the "
                 "channel vertices and the channel faces.");
        addParam("edge_visibility", TYPE_INT, PARAM_LIST,
                 "A list of edge visibility flags, each integer in the list has edge visibility information for 10 "
                 "consecutive faces");
        addParam("face_mtlIDs", TYPE_INT, PARAM_LIST, "Material IDs for each face");
        addParam("smooth_derivs", TYPE_LIST, PARAM_LIST,
                 "A list of mapping channels with smooth derivs; this can also be a single boolean value to specify "
                 "whether all channels are smooth.");
        addParamFloat("weld_threshold", -1.0f, PARAM_SINGLE,
                      "If this parameter is present, the vertices of the mesh which are within the given threshold of "
                      "one another will be welded. If absent or negative, no welding is performed.");
        addParamPlugin("reference_mesh", staticGeomSourceID, PARAM_SINGLE,
                       "The reference mesh which is used to calculate the uvw coordinates when a 3d placement is "
                       "used.");
        addParamTransform("reference_transform", 1, Transform(1), PARAM_SINGLE, "The transform of the reference mesh.");
        addParamBool("primary_visibility", true, PARAM_SINGLE,
                     "If off shading an intersection with this mesh will not generate a gbuffer.");
        addParamBool("dynamic_geometry", false, PARAM_SINGLE,
                     "When this flag is true Quil will use dynamic geometry for this mesh(instead of copying the mesh "
                     "many times in the BSP tree, only the bounding box will be present many times and ray "
                     "intersections will occur in a separate object space BSP tree)");
        addParamBool("environment_geometry", false, PARAM_SINGLE,
                     "When this flag is true Quil will use this geometry as part of the background(for example, this "
                     "will be included in matte objects.");
        addParamBool("smooth_uv_borders", true, PARAM_SINGLE,
                     "true to smooth UVs at mesh borders when rendering this mesh as a subdivision surface");
    }
};

}  // namespace

// Binds the three flags to members, which the inline getters read without a lookup by name. The
// mesh data parameters are not bound; buildMesh fetches them when a mesh is needed.
GeomStaticMesh::GeomStaticMesh(QuilPluginDesc* desc) : QuilStaticGeomSource(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("primary_visibility", &primaryVisibility);
    params->setParamCache("dynamic_geometry", &dynamicGeometry);
    params->setParamCache("environment_geometry", &environmentGeometry);
}

// The cached meshes belong to their users' references; only the lists go.
GeomStaticMesh::~GeomStaticMesh() {}

// Each cast picks the base subobject that belongs to the requested ID. With several interface
// bases these subobjects differ in address, so the casts can't be merged into one return of this.
PluginInterface* GeomStaticMesh::getInterface(InterfaceID id) {
    if (id == ShadeIDs::PrimaryVisibility) return static_cast<PrimaryVisibilityInterface*>(this);
    if (id == InterfaceIDs::MeshInfo) return static_cast<MeshInfoInterface*>(this);
    if (id == InterfaceIDs::StaticGeomSource) return static_cast<StaticGeomSourceInterface*>(this);
    if (id == InterfaceIDs::GeomGen) return static_cast<GeomGenInterface*>(this);
    return QuilStaticGeomSource::getInterface(id);
}

MeshInfo* GeomStaticMesh::getMeshInfo(double time) {
    for (int i = 0; i < meshCache.count(); ++i) {
        MeshInfoTime* mesh = meshCache[i];
        if (mesh && std::fabs(time - mesh->getTime()) < sameTimeTolerance) {
            ++mesh->refCount;
            return mesh;
        }
    }
    // The new mesh is returned without raising refCount, and releaseMeshInfo deletes at a count of
    // 1, so this relies on a mesh starting with its first user already counted.
    MeshInfoTime* mesh = buildMesh(time);
    for (int i = 0; i < meshCache.count(); ++i) {
        // Filling holes before appending keeps the table no longer than the largest number of
        // meshes that were cached at once.
        if (!meshCache[i]) {
            meshCache[i] = mesh;
            return mesh;
        }
    }
    meshCache.append(mesh);
    return mesh;
}

// Does not touch the cache: getMeshInfo stores the result and so takes over its ownership.
MeshInfoTime* GeomStaticMesh::buildMesh(double time) {
    QuilParameterList* list = getParameterList();
    MeshParams params;
    params.vertices = list->getParam("vertices");
    params.faces = list->getParam("faces");
    params.normals = list->getParam("normals");
    params.faceNormals = list->getParam("faceNormals");
    params.map_channels = list->getParam("map_channels");
    params.edge_visibility = list->getParam("edge_visibility");
    params.face_mtlIDs = list->getParam("face_mtlIDs");
    params.smooth_derivs = list->getParam("smooth_derivs");
    params.weld_threshold = list->getParam("weld_threshold");
    params.smooth_uv_borders = list->getParam("smooth_uv_borders");
    params.name = getPluginName();
    return new MeshInfoTime(params, time);
}

// Drops one reference and deletes the mesh with the last one. Two gets at the same time leave a
// count of 2; the first release lowers it to 1 and the second deletes. Null must not be passed,
// because it would compare equal to a hole, which is then dereferenced.
void GeomStaticMesh::releaseMeshInfo(MeshInfo* mesh) {
    for (int i = 0; i < meshCache.count(); ++i) {
        if (meshCache[i] != mesh) continue;
        if (meshCache[i]->refCount == 1) {
            delete meshCache[i];
            // The slot is nulled, not removed, so later searches skip it and the next new mesh can
            // take it.
            meshCache[i] = nullptr;
        } else {
            --meshCache[i]->refCount;
        }
        return;
    }
    // Reached when the table doesn't hold the mesh, which is then treated as owned by the caller
    // alone.
    delete mesh;
}

// Returns null when construction throws a message string or runs out of memory, so the caller has
// to test the result. Other exception types pass through.
QuilStaticGeometry* GeomStaticMesh::newInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                                InstanceRegistrar* registrar, PluginBase* lightList,
                                                const TraceTransform& baseTransform, int nodeValue2,
                                                const char* userAttributes, int primaryVisible) {
    try {
        return new MeshInstance(this, material, bsdf, nodeValue1, registrar, lightList, baseTransform, nodeValue2,
                                userAttributes, primaryVisible);
    } catch (const char*) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GeomStaticMesh::deleteInstance(QuilStaticGeometry* instance) { delete instance; }

// ---------------------------------------------------------------------------------------------
// Descriptor and library. Static construction order: parameters, descriptor, library.

namespace {

// The descriptor's constructor takes this object's address. Objects in one source file are
// constructed in order of definition, so this one has to stay above the descriptor.
GeomStaticMeshParams geomStaticMeshParams;

// Lists the static geometry source ID among its interfaces, the same ID that reference_mesh asks
// for.
class GeomStaticMeshDesc final : public UserPluginDesc<GeomStaticMesh> {
public:
    GeomStaticMeshDesc()
        : UserPluginDesc<GeomStaticMesh>(2004101812, "GeomStaticMesh", &geomStaticMeshParams,
                                         {staticGeomSourceID, InterfaceIDs::GeomGen}) {}

    // Keeps the two handled exception types from reaching the host, which gets null in their
    // place.
    Plugin* newPlugin(PluginBase* host) override {
        try {
            return new GeomStaticMesh(this);
        } catch (const char*) {
            return nullptr;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
};

GeomStaticMeshDesc geomStaticMeshDesc;

}  // namespace

QUIL_SINGLE_PLUGIN_LIBRARY("GeomStaticMesh", "Static mesh plugin for Quil", geomStaticMeshDesc)
