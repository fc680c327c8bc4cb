#include "gi/sh/FillShMesh.h"

#include <cstdlib>
#include <cstring>

#include "framework/plugin/QuilPlugin.h"
#include "geometry/mesh/BaseInstance.h"
#include "geometry/mesh/MeshInfo.h"
#include "gi/sh/ShExporter.h"
#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

bool isNode(Plugin* plugin) {
    PluginDesc* desc = plugin->getPluginDesc();
    const char* name = desc ? desc->getName() : nullptr;
    return name && std::strcmp(name, "Node") == 0;
}

QuilPluginParameter* parameterOf(Plugin* plugin, const char* name) {
    auto* qpi = static_cast<QuilPluginInterface*>(plugin->getInterface(InterfaceIDs::QuilPlugin));
    return qpi ? qpi->getParameter(name) : nullptr;
}

int objectKeyOf(Plugin* node) {
    auto* geometry = static_cast<GeomGenInterface*>(node->getInterface(InterfaceIDs::GeomGen));
    QuilContext defaultContext;
    return geometry ? geometry->getObjectKey(defaultContext) : -1;
}

int nodeIdOf(Plugin* node) {
    QuilPluginParameter* attributes = parameterOf(node, "user_attributes");
    if (!attributes) return -1;
    UserAttributeTable table;
    parseUserAttributes(attributes->getString(0, 0.0), table);
    const CharString* value = table.find("nodeID");
    return value && value->ptr() ? std::atoi(value->ptr()) : -1;
}

// The node's mesh at time 0, prepared; false without one.
bool takeMesh(Plugin* node, ShMeshData& record) {
    QuilPluginParameter* geometry = parameterOf(node, "geometry");
    PluginBase* source = geometry ? geometry->getObject(0, 0.0) : nullptr;
    auto* meshSource = static_cast<MeshInfoInterface*>(PluginBase::getInterface(source, InterfaceIDs::MeshInfo));
    MeshInfo* mesh = meshSource ? meshSource->getMeshInfo(0.0) : nullptr;
    if (!mesh) return false;
    record.meshSource = meshSource;
    record.mesh = mesh;
    mesh->setup(nullptr);
    return true;
}

}  // namespace

int FillShMesh::operator()(Plugin* plugin) {
    if (!plugin || !isNode(plugin)) return 1;
    std::unique_ptr<ShMeshData> record(new ShMeshData);
    record->objectId = objectKeyOf(plugin);
    record->name = plugin->getPluginName() ? plugin->getPluginName() : "";
    QuilPluginParameter* transform = parameterOf(plugin, "transform");
    const Transform tm = transform ? transform->getTraceTransform(0, 0.0).toTransform() : Transform(1);
    if (!takeMesh(plugin, *record) || !record->points.build(*record->mesh, tm, exporter.settings.perNormal != 0)) {
        exporter.report("%s is not suitable for spherical harmonics baking.", record->name);
        return 1;
    }
    record->nodeId = nodeIdOf(plugin);
    record->allocateTransfer(exporter.numCoeffs, exporter.settings.mode >= 2);
    exporter.objects.push_back(std::move(record));
    return 1;
}

}  // namespace QUtils
