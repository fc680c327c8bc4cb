// A mapped texture whose colour is its UVW: (u, v, w, 1) unfiltered and (du, dv, dw, 2)
// filtered, so tests read the placed coordinates and their extent straight from the colour.
#include "framework/tests/texture/TexFixtureProbe.h"
#include "framework/texture/MappedTexture.h"

using namespace QUtils;

namespace {

const int fixtureFlags = MappedTexture::FLAG_TILE | MappedTexture::FLAG_3D_MAPPING | MappedTexture::FLAG_WRAP;

class TexFixtureMapped : public MappedTexture {
public:
    explicit TexFixtureMapped(QuilPluginDesc* desc) : MappedTexture(desc, fixtureFlags) { addInterface(&probe, 0); }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        probe.countEvaluation();
        return AColor(uvw.x, uvw.y, uvw.z, 1.0f);
    }
    AColor getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector& duvw) override {
        probe.countEvaluation();
        return AColor(duvw.x, duvw.y, duvw.z, 2.0f);
    }
    void getColorRange(AColor& min, AColor& max) override {
        min = AColor(0.0f, 0.0f, 0.0f, 1.0f);
        max = AColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    Vector getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) override {
        return computeBumpGradient(rc, uvw, duvw);
    }

private:
    TexFixtureProbe probe;
};

MappedTextureParams mappedParams(fixtureFlags);
UserPluginDesc<TexFixtureMapped> mappedDesc(2026121301, "TexFixtureMapped", &mappedParams,
                                            {InterfaceIDs::Texture});

}  // namespace
