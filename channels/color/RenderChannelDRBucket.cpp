// RenderChannelDRBucket: the integer channel of distributed rendering, whose values the core
// writes itself (alias 134); it names the channel and offers the core a text alignment.
#include "channels/color/ColorChannels.h"
#include "channels/color/DRBucketChannelCallback.h"

namespace QUtils {

namespace {

class DRBucketParams : public QuilParameterListDesc {
public:
    DRBucketParams() {
        addParamString("name", "DR");
        addParamInt("text_alignment", 1);
    }
};

class RenderChannelDRBucket final : public RenderChannelBase {
public:
    explicit RenderChannelDRBucket(QuilPluginDesc* desc) : RenderChannelBase(desc) {
        QuilParameterList* params = getParameterList();
        params->setParamCache("name", &name);
        params->setParamCache("text_alignment", &textAlignment);
    }

protected:
    RegionChannelCallback* prepareCallback() override {
        copyChannelName(callback.name, name);
        callback.textAlignment = textAlignment;
        return &callback;
    }

private:
    DRBucketChannelCallback callback;
    CharString name;
    int textAlignment = 1;
};

}  // namespace

QuilParameterListDesc* RenderChannelDRBucketParams() {
    static DRBucketParams params;
    return &params;
}

Plugin* newRenderChannelDRBucket(QuilPluginDesc* desc) { return new RenderChannelDRBucket(desc); }

}  // namespace QUtils
