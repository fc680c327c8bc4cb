// RenderChannelVelocity: the velocity of each hit over a maximum velocity (alias 113). At every
// frame end it writes the largest velocity component it has seen into its output parameter
// "max_velocity_last_frame", through the parameter's settable interface.
#include "channels/color/ColorChannels.h"
#include "channels/color/DepthVelocityCallbacks.h"

namespace QUtils {

namespace {

class VelocityParams : public QuilParameterListDesc {
public:
    VelocityParams() {
        addParamString("name", "Velocity");
        addParamBool("clamp_velocity", true);
        addParamFloat("max_velocity", 1.0f);
        addParamFloat("max_velocity_last_frame", 0.0f);
        addParamBool("ignore_z", true);
        addParamBool("filtering", true);
    }
};

class RenderChannelVelocity final : public RenderChannelBase {
public:
    explicit RenderChannelVelocity(QuilPluginDesc* desc) : RenderChannelBase(desc) {
        QuilParameterList* params = getParameterList();
        params->setParamCache("name", &name);
        params->setParamCache("clamp_velocity", &clampVelocity);
        params->setParamCache("max_velocity", &maxVelocity);
        params->setParamCache("ignore_z", &ignoreZ);
        params->setParamCache("filtering", &filtering);
    }

    // Runs after the frame's rendering, so every thread's maximum is in.
    void frameEnd(QuilRenderer*) override {
        if (QuilSettableParamInterface* out = getSettableParam(getParameter("max_velocity_last_frame")))
            out->setFloat(callback.getRunningMax(), 0, 0.0);
    }

protected:
    RegionChannelCallback* prepareCallback() override {
        copyChannelName(callback.name, name);
        callback.maxVelocity = maxVelocity;
        callback.ignoreZ = ignoreZ;
        callback.clampVelocity = clampVelocity;
        callback.filtering = filtering;
        return &callback;
    }

private:
    VelocityChannelCallback callback;
    float maxVelocity = 1.0f;
    int clampVelocity = 1;
    int ignoreZ = 1;
    CharString name;
    int filtering = 1;
};

}  // namespace

QuilParameterListDesc* RenderChannelVelocityParams() {
    static VelocityParams params;
    return &params;
}

Plugin* newRenderChannelVelocity(QuilPluginDesc* desc) { return new RenderChannelVelocity(desc); }

}  // namespace QUtils
