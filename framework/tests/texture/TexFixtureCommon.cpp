// A common texture whose raw colour, validity, range and bump vector are parameters, so tests
// drive the common adjustments with chosen raw values. With "gpu_source" on it also answers
// the GPU interface, whose source text records the request it got.
#include <string>

#include "framework/tests/texture/TexFixtureProbe.h"
#include "framework/texture/CommonTexture.h"
#include "qutils/ShaderSource.h"

using namespace QUtils;

namespace {

class TexFixtureCommonParams : public CommonTextureParams {
public:
    TexFixtureCommonParams() {
        addParamAColor("raw_color", AColor(0.0f, 0.0f, 0.0f, 1.0f));
        addParamBool("raw_valid", true);
        addParamVector("raw_bump", Vector(0.0f, 0.0f, 0.0f));
        addParamAColor("raw_min", AColor(0.0f, 0.0f, 0.0f, 0.0f));
        addParamAColor("raw_max", AColor(1.0f, 1.0f, 1.0f, 1.0f));
        addParamBool("gpu_source", false);
    }
};

// Appends "output|result variable|target;" for every request and handles them all.
class RecordingGPUSource : public RTTexInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override {
        const std::string request = std::string(outputName) + "|" + resultVar + "|" + target + ";";
        source.append(request.c_str());
        return 1;
    }
};

class TexFixtureCommon : public CommonTexture {
public:
    explicit TexFixtureCommon(QuilPluginDesc* desc) : CommonTexture(desc, 0) {
        addInterface(&probe, 0);
        QuilParameterList* list = getParameterList();
        list->setParamCache("raw_color", &rawColor);
        list->setParamCache("raw_valid", &rawValid);
        list->setParamCache("raw_bump", &rawBump);
        list->setParamCache("raw_min", &rawMin);
        list->setParamCache("raw_max", &rawMax);
        list->setParamCache("gpu_source", &gpuSource);
    }

    PluginInterface* getInterface(InterfaceID id) override {
        if (id == TextureInterfaceIDs::RTTex) return gpuSource ? &gpu : nullptr;
        return CommonTexture::getInterface(id);
    }

    AColor getColorValid(QuilContext& rc, bool* valid) override {
        probe.countEvaluation();
        *valid = rawValid != 0;
        return rawColor;
    }
    void getColorBounds(AColor& min, AColor& max) override {
        min = rawMin;
        max = rawMax;
    }
    Vector getBumpVector(QuilContext& rc, bool* valid) override {
        *valid = rawValid != 0;
        return rawBump;
    }

private:
    TexFixtureProbe probe;
    RecordingGPUSource gpu;
    int gpuSource = 0;
    AColor rawColor, rawMin, rawMax;
    int rawValid = 1;
    Vector rawBump;
};

TexFixtureCommonParams commonParams;
UserPluginDesc<TexFixtureCommon> commonDesc(2026121302, "TexFixtureCommon", &commonParams, {InterfaceIDs::Texture});

}  // namespace
