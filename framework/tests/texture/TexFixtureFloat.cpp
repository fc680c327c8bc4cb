// A float texture on the plain float-texture base whose value is its "value" parameter: the
// base's interface lookup and the bump vector it does not override.
#include "framework/texture/QuilTexture.h"

using namespace QUtils;

namespace {

class TexFixtureFloat : public QuilTextureFloat {
public:
    explicit TexFixtureFloat(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
        getParameterList()->setParamCache("value", &value);
    }
    float getTexFloat(QuilContext& rc) override { return value; }
    void getTexFloatBounds(float& min, float& max) override { min = max = value; }

private:
    float value = 0.0f;
};

class TexFixtureFloatParams : public QuilParameterListDesc {
public:
    TexFixtureFloatParams() { addParamFloat("value", 0.0f); }
};

TexFixtureFloatParams floatParams;
UserPluginDesc<TexFixtureFloat> floatDesc(2026121306, "TexFixtureFloat", &floatParams,
                                          {TextureInterfaceIDs::TextureFloat});

}  // namespace
