// RenderChannelNormals: the surface normal of each pixel (alias 123).
#include "channels/color/BasicCallbacks.h"
#include "channels/color/ColorChannels.h"

namespace QUtils {

namespace {

class NormalsParams : public QuilParameterListDesc {
public:
    NormalsParams() {
        addParamString("name", "Normals");
        addParamBool("filtering", true);
    }
};

class RenderChannelNormals final : public RenderChannelBase {
public:
    explicit RenderChannelNormals(QuilPluginDesc* desc) : RenderChannelBase(desc) {
        QuilParameterList* params = getParameterList();
        // Both names must match those declared in NormalsParams.
        params->setParamCache("name", &name);
        params->setParamCache("filtering", &filtering);
    }

protected:
    // Changed parameters reach the pixels only through this copy, since getPixelValue reads the
    // callback's own filtering field. The callback stays owned by the plug-in.
    RegionChannelCallback* prepareCallback() override {
        copyChannelName(callback.name, name);
        callback.filtering = filtering;
        return &callback;
    }

private:
    NormalChannelCallback callback;
    CharString name;
    // Starts at the same value as the default in NormalsParams and the callback's field; keep the
    // three in step.
    int filtering = 1;
};

}  // namespace

QuilParameterListDesc* RenderChannelNormalsParams() {
    // One description, built on first use, serves every later call.
    static NormalsParams params;
    return &params;
}

Plugin* newRenderChannelNormals(QuilPluginDesc* desc) { return new RenderChannelNormals(desc); }

}  // namespace QUtils
