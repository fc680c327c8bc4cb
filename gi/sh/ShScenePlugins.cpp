/*
 * Looks up scene data through plug-in interfaces and turns a missing interface, parameter or
 * object into a null, false or -1 result. The node readers fetch their parameters through
 * pluginParameter. User attributes take two steps: readUserAttributes fills a table, from which
 * nodeIdAttribute then picks the ID.
 */
#include "gi/sh/ShScenePlugins.h"

#include <cstdlib>
#include <cstring>

#include "framework/plugin/QuilPlugin.h"
#include "geometry/mesh/MeshInfo.h"
#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"

namespace QUtils {

bool hasTypeName(Plugin* plugin, const char* typeName) {
    PluginDesc* desc = plugin ? plugin->getPluginDesc() : nullptr;
    const char* name = desc ? desc->getName() : nullptr;
    return name && std::strcmp(name, typeName) == 0;
}

QuilPluginParameter* pluginParameter(Plugin* plugin, const char* name) {
    auto* qpi = static_cast<QuilPluginInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::QuilPlugin));
    return qpi ? qpi->getParameter(name) : nullptr;
}

int nodeObjectKey(Plugin* node) {
    auto* geometry = static_cast<GeomGenInterface*>(PluginBase::getInterface(node, InterfaceIDs::GeomGen));
    QuilContext defaultContext;
    return geometry ? geometry->getObjectKey(defaultContext) : -1;
}

bool readUserAttributes(Plugin* node, UserAttributeTable& table) {
    QuilPluginParameter* attributes = pluginParameter(node, "user_attributes");
    if (!attributes) return false;
    parseUserAttributes(attributes->getString(0, 0.0), table);
    return true;
}

int nodeIdAttribute(UserAttributeTable& table) {
    const CharString* value = table.find("nodeID");
    // Text that does not start with a number gives 0 rather than -1, and "12abc" gives 12.
    return value && value->ptr() ? std::atoi(value->ptr()) : -1;
}

MeshInfo* takeNodeMesh(Plugin* node, MeshInfoInterface*& source) {
    QuilPluginParameter* geometry = pluginParameter(node, "geometry");
    PluginBase* plugin = geometry ? geometry->getObject(0, 0.0) : nullptr;
    auto* meshSource = static_cast<MeshInfoInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::MeshInfo));
    MeshInfo* mesh = meshSource ? meshSource->getMeshInfo(0.0) : nullptr;
    if (!mesh) return nullptr;
    // Set only on success, so on a null result the caller's source keeps its old value. The mesh
    // is set up here so that callers receive its arrays ready to read.
    source = meshSource;
    mesh->setup(nullptr);
    return mesh;
}

}  // namespace QUtils
