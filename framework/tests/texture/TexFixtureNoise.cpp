// A texture of a second library that holds the shared noise: its colour is the noise at the
// shading point, so tests compare noise across libraries.
#include "framework/plugin/PluginDesc.h"
#include "framework/texture/CommonTexture.h"
#include "qutils/QuilContext.h"

using namespace QUtils;

namespace {

class TexFixtureNoise : public CommonTexture {
public:
    explicit TexFixtureNoise(QuilPluginDesc* desc) : CommonTexture(desc, FLAG_SHARED_NOISE) {}

    AColor getColorValid(QuilContext& rc, bool* valid) override {
        const PerlinNoise* noise = getNoise();
        const Vector& p = rc.shadePointF;
        const float n = noise ? float(noise->noise(params, p.x, p.y, p.z)) : 0.0f;
        return AColor(n, n, n, 1.0f);
    }
    void getColorBounds(AColor& min, AColor& max) override {
        min = AColor(-1.0f, -1.0f, -1.0f, 1.0f);
        max = AColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    Vector getBumpVector(QuilContext& rc, bool* valid) override { return Vector(0.0f, 0.0f, 0.0f); }

private:
    NoiseParams params;
};

CommonTextureParams noiseParams;
UserPluginDesc<TexFixtureNoise> noiseDesc(2026121304, "TexFixtureNoise", &noiseParams, {InterfaceIDs::Texture});

}  // namespace

QUIL_LIBRARY("TexFixtureNoise", "Second texture library sharing the noise (tests only)")
