// RenderChannelColor: a named colour element into which shaders write. At each registration it
// appends one of its two callbacks, the one that takes part in anti-aliasing when
// consider_for_aa is set.
#include "channels/color/ColorChannels.h"
#include "channels/common/ColorElementChannelCallback.h"

namespace QUtils {

namespace {

class ColorParams : public QuilParameterListDesc {
public:
    ColorParams() {
        addParamString("name", "ColorChannel");
        addParamInt("alias", 1000);
        addParamBool("color_mapping", false, PARAM_SINGLE, "true to apply color mapping to the channel; false otherwise");
        addParamBool("consider_for_aa", false);
        addParamBool("filtering", true);
    }
};

class RenderChannelColor final : public RenderChannelBase {
public:
    explicit RenderChannelColor(QuilPluginDesc* desc) : RenderChannelBase(desc) {
        QuilParameterList* params = getParameterList();
        // The cache is given the addresses of members, so each name must match one declared in
        // ColorParams, and the object must stay where it is.
        params->setParamCache("name", &name);
        params->setParamCache("alias", &alias);
        params->setParamCache("color_mapping", &colorMapping);
        params->setParamCache("consider_for_aa", &considerForAA);
        params->setParamCache("filtering", &filtering);
    }

protected:
    // Copies the cached parameters into the callback, which holds its own settings from then on.
    // The returned pointer is to a member: the plug-in owns it and must outlive its use.
    RegionChannelCallback* prepareCallback() override {
        // The conditional yields a reference to the chosen member, not a sliced copy, so the
        // settings below reach the real object. The callback that is not chosen keeps its earlier
        // settings.
        ColorElementChannelCallback& callback = considerForAA ? callbackWithAA : plainCallback;
        copyChannelName(callback.name, name);
        callback.alias = alias;
        callback.colorMapping = colorMapping != 0;
        callback.filtering = filtering;
        return &callback;
    }

private:
    ColorElementChannelCallback plainCallback;
    ColorElementChannelCallbackWithAA callbackWithAA;
    // These starting values repeat the defaults in ColorParams; change both together.
    int alias = 1000;
    int colorMapping = 0;
    CharString name;
    int considerForAA = 0;
    int filtering = 1;
};

}  // namespace

QuilParameterListDesc* RenderChannelColorParams() {
    // Built on the first call and shared by later ones; the caller must not delete it.
    static ColorParams params;
    return &params;
}

Plugin* newRenderChannelColor(QuilPluginDesc* desc) { return new RenderChannelColor(desc); }

}  // namespace QUtils
