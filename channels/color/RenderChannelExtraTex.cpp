// RenderChannelExtraTex: a colour channel that the plug-in fills itself. It chains itself in
// front of the sequence's intersection shader, lets the shading that was there run first, then
// writes its texture's colour at the hit, weighted by the surface's opacity. The plug-in object
// is its own callback (a colour element whose alias stays 1000).
#include "channels/color/ColorChannels.h"
#include "channels/common/ColorElementChannelCallback.h"
#include "qutils/Fragment.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

class ExtraTexParams : public QuilParameterListDesc {
public:
    ExtraTexParams() {
        addParamString("name", "ExtraTexChannel");
        addParamBool("consider_for_aa", true);
        addParamBool("affect_matte_objects", true);
        addParamTexture("texmap", AColor(0.0f, 0.0f, 0.0f, 1.0f));
        addParamBool("filtering", true);
    }
};

class RenderChannelExtraTex final : public RenderChannelBase,
                                    public QuilIntersectionShader,
                                    public ColorElementChannelCallback {
public:
    explicit RenderChannelExtraTex(QuilPluginDesc* desc) : RenderChannelBase(desc) {
        QuilParameterList* params = getParameterList();
        params->setParamCache("name", &channelName);
        params->setParamCache("consider_for_aa", &considerForAA);
        params->setParamCache("affect_matte_objects", &affectMatteObjects);
        params->setParamCache("texmap", &texmap);
        params->setParamCache("filtering", &cachedFiltering);
    }

    // The shader is chained in even without the output-channel table; it then writes nothing.
    void setupSequenceData(QuilSequenceData* sequence) override {
        OutputChannelTable* table = findOutputChannels(sequence);
        if (sequence) chainInto(*sequence);
        if (!table) {
            channelIndex = -1;
            return;
        }
        cacheForRegistration();
        copyChannelName(name, channelName);
        colorMapping = false;
        filtering = cachedFiltering;
        channelIndex = appendChannel(*table, static_cast<ColorElementChannelCallback*>(this));
    }

    void shade(QuilContext& rc) override {
        runPrevious(rc);
        if (!rc.fragment || !texmap || channelIndex < 0) return;
        if (!affectMatteObjects && isMatteHit(rc)) return;
        const Color c = texmap->getTexColor(rc).color;
        const Color& t = rc.mtlResult.transparency;
        const Color v(c.r * channelOpacity(t.r), c.g * channelOpacity(t.g), c.b * channelOpacity(t.b));
        rc.fragment->setChannelValue(channelIndex, &v);
    }

    AColor getAAColor(const void* value) override {
        if (!considerForAA) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
        return AColor(*static_cast<const Color*>(value), 0.0f);
    }

private:
    int considerForAA = 1;
    int affectMatteObjects = 1;
    int cachedFiltering = 1;
    CharString channelName;
    TextureInterface* texmap = nullptr;
};

}  // namespace

QuilParameterListDesc* RenderChannelExtraTexParams() {
    static ExtraTexParams params;
    return &params;
}

Plugin* newRenderChannelExtraTex(QuilPluginDesc* desc) { return new RenderChannelExtraTex(desc); }

}  // namespace QUtils
