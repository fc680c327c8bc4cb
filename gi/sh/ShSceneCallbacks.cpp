// The SH renderer's collection steps, run for every plug-in of the scene.
#include <algorithm>
#include <cmath>

#include "framework/plugin/QuilPlugin.h"
#include "geometry/mesh/MeshInfo.h"
#include "gi/sh/ShRenderer.h"
#include "gi/sh/ShScenePlugins.h"
#include "qutils/Parameters.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

void ShRenderer::collectNode(Plugin* plugin) {
    if (!hasTypeName(plugin, "Node")) return;
    ShNodeRecord record;
    const int objectKey = nodeObjectKey(plugin);
    record.name = plugin->getPluginName() ? plugin->getPluginName() : "";
    MeshInfoInterface* source = nullptr;
    MeshInfo* mesh = takeNodeMesh(plugin, source);
    if (!mesh) {
        if (progress) progress->warning("%s is not polygonal mesh and has no spherical harmonics.", record.name.c_str());
        return;
    }
    // Recorded before the object key is tested, so the mesh stays paired with its source even when
    // the node gets no record below.
    meshes.emplace_back(source, mesh);
    UserAttributeTable attributes;
    if (readUserAttributes(plugin, attributes)) {
        record.nodeId = nodeIdAttribute(attributes);
        if (const CharString* name = attributes.find("qushFileName")) record.fileName = *name;
    }
    record.faces = mesh->getFaces();
    record.normalFaces = mesh->getFaceNormals();
    record.numFaces = mesh->getNumFaces();
    if (objectKey < 0) return;
    // The object key is the index. If key 5 comes first, the table grows to 6 entries and 0 to 4
    // stay default records until their nodes arrive; a repeated key replaces the earlier record.
    if (nodes.size() <= size_t(objectKey)) nodes.resize(size_t(objectKey) + 1);
    nodes[size_t(objectKey)] = std::move(record);
}

void ShRenderer::collectDirectionalLight(Plugin* plugin) {
    if (!hasTypeName(plugin, "MayaLightDirect")) return;
    const double time = frame ? frame->frameTime : 0.0;
    ShDirectionalLight light;
    // A parameter the light lacks leaves the default of ShDirectionalLight in place, so the light
    // is still recorded.
    if (QuilPluginParameter* colour = pluginParameter(plugin, "color")) light.colour = colour->getColor(0, time);
    // The lower bound keeps a zero or negative radius from reaching the light record.
    if (QuilPluginParameter* radius = pluginParameter(plugin, "shadowRadius"))
        light.radius = std::max(ShCapProjector::minAngle, radius->getFloat(0, time));
    if (QuilPluginParameter* transform = pluginParameter(plugin, "transform")) {
        // The third row of the matrix is the light's z axis; dividing by its length removes any
        // scale in the transform.
        const Vector axis = transform->getTraceTransform(0, time).m.f[2];
        const float size = length(axis);
        if (size > 0.0f && std::isfinite(size)) light.direction = axis / size;  // a zero axis keeps +z
    }
    lights.push_back(light);
}

void ShRenderer::switchOffDirectionalLight(Plugin* plugin) {
    if (!hasTypeName(plugin, "MayaLightDirect")) return;
    QuilPluginParameter* enabled = pluginParameter(plugin, "enabled");
    QuilSettableParamInterface* settable = getSettableParam(enabled);
    if (!settable) return;
    // The old value has to be saved before the parameter is set to 0. A second pass before the
    // values are put back would save 0 as the old value.
    switchedOff.emplace_back(enabled, enabled->getInt(0, 0.0));
    settable->setInt(0, 0, 0.0);
}

}  // namespace QUtils
