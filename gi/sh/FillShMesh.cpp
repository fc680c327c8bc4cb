/*
 * Turns one scene node into a bake record: identity and transform are read first, then the mesh
 * and its sample points are built, and a record that got both receives its transfer storage before
 * it moves into the exporter's table.
 */
#include "gi/sh/FillShMesh.h"

#include "geometry/mesh/MeshInfo.h"
#include "gi/sh/ShExporter.h"
#include "gi/sh/ShScenePlugins.h"
#include "qutils/Parameters.h"

namespace QUtils {

int FillShMesh::operator()(Plugin* plugin) {
    if (!hasTypeName(plugin, "Node")) return 1;
    std::unique_ptr<ShMeshData> record(new ShMeshData);
    record->objectId = nodeObjectKey(plugin);
    record->name = plugin->getPluginName() ? plugin->getPluginName() : "";
    QuilPluginParameter* transform = pluginParameter(plugin, "transform");
    const Transform tm = transform ? transform->getTraceTransform(0, 0.0).toTransform() : Transform(1);
    record->mesh = takeNodeMesh(plugin, record->meshSource);
    // The points need the mesh, so takeNodeMesh runs first. On failure the unique_ptr frees the
    // record and the table never holds a half-built entry.
    if (!record->mesh || !record->points.build(*record->mesh, tm, exporter.settings.perNormal != 0)) {
        exporter.report("%s is not suitable for spherical harmonics baking.", record->name);
        return 1;
    }
    UserAttributeTable attributes;
    if (readUserAttributes(plugin, attributes)) record->nodeId = nodeIdAttribute(attributes);
    record->allocateTransfer(exporter.numCoeffs, exporter.settings.mode >= 2);
    exporter.objects.push_back(std::move(record));
    return 1;
}

}  // namespace QUtils
