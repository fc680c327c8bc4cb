// SphericalHarmonicsExporter: turns the render of the sequence into an SH bake through the
// ShExporter it owns, which it installs in the sequence data as the renderer replacement.
#include "framework/plugin/RenderSettings.h"
#include "geometry/mesh/MeshInfo.h"
#include "gi/sh/ShExporter.h"
#include "gi/sh/ShScenePlugins.h"
#include "gi/sh/ShSettingsDesc.h"
#include "qutils/Parameters.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

class SphericalHarmonicsExporterSettings final : public QuilRenderSettings {
public:
    explicit SphericalHarmonicsExporterSettings(QuilPluginDesc* desc);
    ~SphericalHarmonicsExporterSettings() override;
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    void resolveNode();
    void releaseNodeMesh();

    int mode = 0;
    int bands = 4;
    int subdivs = 50;
    int bounces = 1;
    float rayBias = 0.001f;
    CharString fileName;
    int fileFormat = 0;
    int perNormal = 0;
    int hitRecording = 0;
    int objectSpace = 0;
    PluginBase* node = nullptr;
    // The node's mesh handed to the exporter, held until the next set-up.
    MeshInfoInterface* nodeMeshSource = nullptr;
    ShExporter exporter;
};

// What the exporter holds before a set-up hands it an in-range mode and file format: the
// parameters' defaults.
SphericalHarmonicsExporterSettings::SphericalHarmonicsExporterSettings(QuilPluginDesc* desc)
    : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("mode", &mode);
    p->setParamCache("bands", &bands);
    p->setParamCache("subdivs", &subdivs);
    p->setParamCache("bounces", &bounces);
    p->setParamCache("ray_bias", &rayBias);
    p->setParamCache("file_name", &fileName);
    p->setParamCache("file_format", &fileFormat);
    p->setParamCache("per_normal", &perNormal);
    p->setParamCache("hit_recording", &hitRecording);
    p->setParamCache("object_space", &objectSpace);
    p->setParamCache("node", &node);
    ShExportSettings& s = exporter.settings;
    s.mode = 0;
    s.objectSpace = 0;
    s.bounces = 0;
    s.hitRecording = 0;
    s.fileFormat = 0;
}

SphericalHarmonicsExporterSettings::~SphericalHarmonicsExporterSettings() {
    exporter.endFrame(nullptr);  // its results may point into the node's mesh
    releaseNodeMesh();
}

void SphericalHarmonicsExporterSettings::releaseNodeMesh() {
    ShExportSettings& s = exporter.settings;
    if (nodeMeshSource && s.nodeMesh) nodeMeshSource->releaseMeshInfo(s.nodeMesh);
    nodeMeshSource = nullptr;
    s.nodeMesh = nullptr;
}

void SphericalHarmonicsExporterSettings::setupSequenceData(QuilSequenceData* sequence) {
    cacheAtSequenceStart();
    sequence->rendererKind = RendererKinds::ShExporter;
    resolveNode();
    sequence->globalLightManager = &exporter;

    ShExportSettings& s = exporter.settings;
    // Any count below one band is an order the exporter refuses; the lowest int has no order below it.
    s.order = bands < 1 ? -1 : bands - 1;
    s.subdivs = subdivs;
    s.rayBias = rayBias;
    s.fileName = fileName;
    if (fileFormat >= 0 && fileFormat <= 2) s.fileFormat = fileFormat;
    s.perNormal = perNormal;
    if (mode < 0 || mode > 3) return;
    const bool oneObject = mode == 0 || mode == 2;
    const bool interreflected = mode >= 2;
    s.mode = mode;
    s.objectSpace = oneObject ? objectSpace : 0;
    s.bounces = interreflected ? bounces : 0;
    s.hitRecording = interreflected ? hitRecording : 0;
}

// Without a node: the empty name, the identity and no mesh.
void SphericalHarmonicsExporterSettings::resolveNode() {
    ShExportSettings& s = exporter.settings;
    releaseNodeMesh();
    s.nodeName = "";
    s.nodeTransform = Transform(1);
    if (!node) return;
    // Plug-in references of the scene are the plug-in objects the host made.
    Plugin* plugin = static_cast<Plugin*>(node);
    s.nodeName = plugin->getPluginName() ? plugin->getPluginName() : "";
    if (QuilPluginParameter* transform = pluginParameter(plugin, "transform"))
        s.nodeTransform = transform->getTraceTransform(0, 0.0).toTransform();
    s.nodeMesh = takeNodeMesh(plugin, nodeMeshSource);
}

SphericalHarmonicsExporterSettingsDesc::SphericalHarmonicsExporterSettingsDesc()
    : SettingsPluginDesc(200907030, "SphericalHarmonicsExporter", &params) {
    params.addParamInt("mode", 0);
    params.addParamInt("bands", 4);
    params.addParamInt("subdivs", 50);
    params.addParamInt("bounces", 1);
    params.addParamFloat("ray_bias", 0.001f);
    params.addParamString("file_name", "C:\\temp");
    params.addParamInt("file_format", 0);
    params.addParamBool("per_normal", false);
    params.addParamBool("hit_recording", false);
    params.addParamBool("object_space", false);
    params.addParamPlugin("node", 0, PARAM_SINGLE, "Node of the mesh");
}

Plugin* SphericalHarmonicsExporterSettingsDesc::newPlugin(PluginBase*) {
    return new SphericalHarmonicsExporterSettings(this);
}

}  // namespace QUtils
