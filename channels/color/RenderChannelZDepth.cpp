// RenderChannelZDepth: the depth of each hit mapped to a grey value between a black and a white
// depth (alias 117). With depth_from_camera the two depths come from the frame's depth range at
// every frame begin.
#include "channels/color/ColorChannels.h"
#include "channels/color/DepthVelocityCallbacks.h"

namespace QUtils {

namespace {

class ZDepthParams : public QuilParameterListDesc {
public:
    ZDepthParams() {
        addParamString("name", "ZDepth");
        addParamBool("depth_from_camera", false);
        addParamFloat("depth_black", 0.0f);
        addParamFloat("depth_white", 1000.0f);
        addParamBool("depth_clamp", true);
        addParamBool("filtering", true);
    }
};

class RenderChannelZDepth final : public RenderChannelBase {
public:
    explicit RenderChannelZDepth(QuilPluginDesc* desc) : RenderChannelBase(desc) {
        QuilParameterList* params = getParameterList();
        params->setParamCache("name", &name);
        params->setParamCache("depth_from_camera", &depthFromCamera);
        params->setParamCache("depth_black", &depthBlack);
        params->setParamCache("depth_white", &depthWhite);
        params->setParamCache("depth_clamp", &depthClamp);
        params->setParamCache("filtering", &filtering);
    }

    // Replaces the depths that prepareCallback copied from the parameters with the frame's range.
    // Without depth_from_camera, a renderer or frame data it returns early, and the callback keeps
    // the settings it had.
    void frameBegin(QuilRenderer* renderer) override {
        // The base class is called before the early return, so it sees every frame begin.
        QuilPluginInterface::frameBegin(renderer);
        QuilFrameData* frame = renderer ? renderer->getFrameData() : nullptr;
        if (!depthFromCamera || !frame) return;
        // A prepareCallback that runs after this puts the parameter depths back until the next
        // frame begin, so the order of the two calls decides which range is used.
        callback.depthBlack = frame->depthRangeStart;
        callback.depthWhite = frame->depthRangeEnd;
        callback.depthClamp = depthClamp;
        // The filtering parameter becomes the callback's mode: 0 makes samples replace the value,
        // 1 makes them add up.
        callback.mode = filtering;
    }

protected:
    RegionChannelCallback* prepareCallback() override {
        copyChannelName(callback.name, name);
        // Copied even when depth_from_camera is set, so the callback has a range before frameBegin
        // finds frame data.
        callback.depthBlack = depthBlack;
        callback.depthWhite = depthWhite;
        callback.depthClamp = depthClamp;
        callback.mode = filtering;
        return &callback;
    }

private:
    ZDepthChannelCallback callback;
    int depthFromCamera = 0;
    float depthBlack = 0.0f;
    // With the defaults 0 and 1000, a hit at z = -500 maps to 0.5 before weighting.
    float depthWhite = 1000.0f;
    int depthClamp = 1;
    CharString name;
    int filtering = 1;
};

}  // namespace

QuilParameterListDesc* RenderChannelZDepthParams() {
    // Constructed once, on the first call; callers share the object and must not delete it.
    static ZDepthParams params;
    return &params;
}

Plugin* newRenderChannelZDepth(QuilPluginDesc* desc) { return new RenderChannelZDepth(desc); }

}  // namespace QUtils
