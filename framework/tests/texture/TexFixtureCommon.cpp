// A common texture whose raw colour, validity, range and bump vector are parameters, so tests
// drive the common adjustments with chosen raw values.
#include "framework/tests/texture/TexFixtureProbe.h"
#include "framework/texture/CommonTexture.h"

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
    AColor rawColor, rawMin, rawMax;
    int rawValid = 1;
    Vector rawBump;
};

TexFixtureCommonParams params;
UserPluginDesc<TexFixtureCommon> desc(2026121302, "TexFixtureCommon", &params, {InterfaceIDs::Texture});

}  // namespace
