// RenderChannelRenderID, the render-ID channel: the render ID of each pixel's object (alias 114).
#include "channels/color/BasicCallbacks.h"
#include "channels/color/ColorChannels.h"
#include "channels/color/NamedChannel.h"

namespace QUtils {

QuilParameterListDesc* RenderChannelRenderIDParams() {
    static ChannelNameParams params("RenderID");
    return &params;
}

Plugin* newRenderChannelRenderID(QuilPluginDesc* desc) { return new NamedChannel<RenderIDChannelCallback>(desc); }

}  // namespace QUtils
