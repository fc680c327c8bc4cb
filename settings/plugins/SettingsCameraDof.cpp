// Depth of field: its sampling and blade shape per sequence, focus and aperture per frame.
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Splits one parameter set over two records. What describes the sampling and the blades goes to
// the sequence data, while focus, aperture and blade rotation go to the frame data.
class SettingsCameraDof final : public QuilRenderSettings {
public:
    explicit SettingsCameraDof(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;
    void setupFrameData(QuilFrameData* frame) override;

private:
    int on = 0;
    float aperture = 0.0f, centerBias = 0.0f, focalDist = 0.0f;
    int sidesOn = 0, sidesNum = 0;
    float rotation = 0.0f, anisotropy = 0.0f;
    int subdivs = 0;
};

SettingsCameraDof::SettingsCameraDof(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("on", &on);
    p->setParamCache("aperture", &aperture);
    p->setParamCache("center_bias", &centerBias);
    p->setParamCache("focal_dist", &focalDist);
    p->setParamCache("sides_on", &sidesOn);
    p->setParamCache("sides_num", &sidesNum);
    p->setParamCache("rotation", &rotation);
    p->setParamCache("anisotropy", &anisotropy);
    p->setParamCache("subdivs", &subdivs);
}

void SettingsCameraDof::setupSequenceData(QuilSequenceData* sequence) {
    // Fills the members for setupFrameData as well, which does no caching of its own.
    cacheAtSequenceStart();
    // The values are copied even when depth of field is off, so readers of this block must test
    // its on field and not infer it from the others.
    QuilSequenceData::DepthOfField& d = sequence->dof;
    d.on = on;
    d.subdivs = subdivs;
    d.centerBias = centerBias;
    d.bladesOn = sidesOn;
    d.bladeCount = sidesNum;
    d.anisotropy = anisotropy;
}

// Sequence set-up has to run first; without it the members are still zero and the frame would get
// a focal distance and aperture of 0. Rotation is written here, apart from the blade count and
// switch in the sequence data.
void SettingsCameraDof::setupFrameData(QuilFrameData* frame) {
    frame->focalDistance = focalDist;
    frame->aperture = aperture;
    frame->bladeRotation = rotation;
}

SettingsCameraDofDesc::SettingsCameraDofDesc() : SettingsDesc(2005092117, "SettingsCameraDof") {
    params.addParamBool("on", false);
    params.addParamFloat("aperture", 5.0f);
    params.addParamFloat("center_bias", 0.0f);
    params.addParamFloat("focal_dist", 200.0f);
    params.addParamBool("sides_on", false);
    params.addParamInt("sides_num", 5);
    params.addParamFloat("rotation", 0.0f);
    params.addParamFloat("anisotropy", 0.0f);
    params.addParamInt("subdivs", 8);
}

Plugin* SettingsCameraDofDesc::newPlugin(PluginBase*) { return new SettingsCameraDof(this); }

}  // namespace QUtils
