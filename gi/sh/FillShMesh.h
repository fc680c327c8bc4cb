// Collects the bake objects of a scene bake: called with every plug-in of the scene, it takes
// each "Node" whose "geometry" hands out mesh data ("EXT_MESH_INFO") into the exporter's table,
// with its object key, its "nodeID" user attribute and its sample points under its "transform".
// A node without mesh data is reported ("%s is not suitable for spherical harmonics baking.")
// and skipped.
#pragma once

#include "qutils/SceneInterface.h"

namespace QUtils {

class ShExporter;

class FillShMesh : public EnumScenePluginCallback {
public:
    explicit FillShMesh(ShExporter& exporter) : exporter(exporter) {}
    // Always 1: every plug-in is looked at.
    int operator()(Plugin* plugin) override;

private:
    ShExporter& exporter;
};

}  // namespace QUtils
