// A UVW generator fixture with a GPU interface whose source records each request as
// "[uvw output|result|target]\n", so tests see where a texture asks for its placement's source.
#include <string>

#include "framework/texture/UVWGenBase.h"
#include "qutils/QuilContext.h"
#include "qutils/ShaderSource.h"

using namespace QUtils;

namespace {

class RecordingSource : public RTTexInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override {
        source.printf("[uvw %s|%s|%s]\n", outputName, resultVar, target);
        return 1;
    }
};

class UVWGenRecording : public UVWGenBase {
public:
    explicit UVWGenRecording(QuilPluginDesc* desc) : UVWGenBase(desc) {}
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == TextureInterfaceIDs::RTTex) return &gpu;
        return UVWGenBase::getInterface(id);
    }
    void computeBaseUVW(UVWResult& result, QuilContext& rc, bool* valid) override {
        result.uvw = rc.shadePointF;
        *valid = true;
    }

private:
    RecordingSource gpu;
};

UVWGenBaseParams params(1);
UserPluginDesc<UVWGenRecording> desc(2026121402, "UVWGenRecording", &params, {InterfaceIDs::Texture});

}  // namespace

QUIL_SINGLE_PLUGIN_LIBRARY("UVWGenRecording", "Recording UVW generator for tests", desc)
