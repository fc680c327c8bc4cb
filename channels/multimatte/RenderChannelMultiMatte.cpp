// RenderChannelMultiMatte: one colour channel whose red, green and blue are masks of up to three
// object (or material) IDs, weighted by the hit's opacity. Every hit that passes the matte test
// is written, black when its ID matches none.
#include "channels/common/ColorElementChannelCallback.h"
#include "channels/multimatte/IDChannelBase.h"
#include "channels/multimatte/MultiMatteChannels.h"
#include "qutils/Fragment.h"

namespace QUtils {

namespace {

class MultiMatteParams : public QuilParameterListDesc {
public:
    MultiMatteParams() {
        addParamString("name", "MultiMatte");
        addParamInt("red_id", 0, PARAM_SINGLE,
                    "The object ID that will be written as the red channel (0 to disable the red channel)");
        addParamInt("green_id", 0, PARAM_SINGLE,
                    "The object ID that will be written as the green channel (0 to disable the green channel)");
        addParamInt("blue_id", 0, PARAM_SINGLE,
                    "The object ID that will be written as the blue channel (0 to disable the blue channel)");
        addParamBool("use_mtl_id", false, PARAM_SINGLE, "true to use the material IDs instead of the object IDs");
        addParamBool("affect_matte_objects", true, PARAM_SINGLE, "false to not affect Matte Objects");
    }
};

class RenderChannelMultiMatte final : public IDChannelBase {
public:
    explicit RenderChannelMultiMatte(QuilPluginDesc* desc) : IDChannelBase(desc) {
        QuilParameterList* params = getParameterList();
        params->setParamCache("name", &name);
        params->setParamCache("red_id", &redID);
        params->setParamCache("green_id", &greenID);
        params->setParamCache("blue_id", &blueID);
    }

    // Registered as a single channel, then chained in; without the table it stays out of the
    // chain.
    void setupSequenceData(QuilSequenceData* sequence) override {
        IDChannelBase::setupSequenceData(sequence);
        if (channelIndex >= 0) chainInto(*sequence);
    }

    void shade(QuilContext& rc) override {
        if (!shadeBefore(rc)) return;
        const int id = hitID(rc);
        Color mask;
        // A later match replaces an earlier one: blue wins over green, green over red.
        if (redID && redID == id) mask = Color(1.0f, 0.0f, 0.0f);
        if (greenID && greenID == id) mask = Color(0.0f, 1.0f, 0.0f);
        if (blueID && blueID == id) mask = Color(0.0f, 0.0f, 1.0f);
        const Color& t = rc.mtlResult.transparency;
        mask = Color(mask.r * channelOpacity(t.r), mask.g * channelOpacity(t.g), mask.b * channelOpacity(t.b));
        rc.fragment->setChannelValue(channelIndex, &mask);
    }

protected:
    RegionChannelCallback* prepareCallback() override {
        copyChannelName(callback.name, name);
        callback.alias = 1000;
        callback.colorMapping = false;
        return &callback;
    }

private:
    ColorElementChannelCallback callback;
    CharString name;
    int redID = 0, greenID = 0, blueID = 0;
};

}  // namespace

QuilParameterListDesc* RenderChannelMultiMatteParams() {
    static MultiMatteParams params;
    return &params;
}

Plugin* newRenderChannelMultiMatte(QuilPluginDesc* desc) { return new RenderChannelMultiMatte(desc); }

}  // namespace QUtils
