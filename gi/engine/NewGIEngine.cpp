// NewGI: the settings plug-in that hands the sequence's image rendering to the GI engine. At
// sequence set-up it installs its renderer as the sequence's global light manager (renderer
// kind 2) and picks the renderer's mode from the core's GI-mode record. It has no parameters.
#include <new>

#include "framework/plugin/EmptyParams.h"
#include "framework/plugin/RenderSettings.h"
#include "framework/plugin/SettingsPluginDesc.h"
#include "gi/engine/NewGIRenderer.h"
#include "qutils/GISettingsRecords.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

// Record code 1 gives mode 2, code 2 mode 3; any other code, or no record, mode 1.
int modeFor(QuilSequenceData* sequence) {
    auto* record = static_cast<GIModeRecord*>(PluginBase::getInterface(sequence, GIModeRecord::ID));
    if (!record) return 1;
    switch (record->getCode()) {
    case 1:
        return 2;
    case 2:
        return 3;
    default:
        return 1;
    }
}

class NewGIEngine final : public QuilRenderSettings {
public:
    explicit NewGIEngine(QuilPluginDesc* desc) : QuilRenderSettings(desc) {}

    void setupSequenceData(QuilSequenceData* sequence) override {
        cacheAtSequenceStart();
        if (!sequence) return;
        sequence->rendererKind = RendererKinds::GIEngine;
        renderer.mode = -1;
        renderer.mode = modeFor(sequence);
        sequence->globalLightManager = &renderer;
    }

private:
    NewGIRenderer renderer;
};

class NewGIEngineDesc final : public SettingsPluginDesc {
public:
    NewGIEngineDesc() : SettingsPluginDesc(2007062701, "NewGI", &params) {}
    Plugin* newPlugin(PluginBase*) override {
        try {
            return new NewGIEngine(this);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

private:
    EmptyParams params;
};

NewGIEngineDesc newGIEngineDesc;

}  // namespace

}  // namespace QUtils

QUIL_SINGLE_PLUGIN_LIBRARY("Settings", "Settings for Quil", QUtils::newGIEngineDesc)
