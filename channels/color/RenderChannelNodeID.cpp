// RenderChannelNodeID, the node-ID channel: the node ID the core stores for each pixel (alias 116).
#include "channels/color/BasicCallbacks.h"
#include "channels/color/ColorChannels.h"
#include "channels/color/NamedChannel.h"

namespace QUtils {

QuilParameterListDesc* RenderChannelNodeIDParams() {
    static ChannelNameParams params("ObjectID");
    return &params;
}

Plugin* newRenderChannelNodeID(QuilPluginDesc* desc) { return new NamedChannel<NodeIDChannelCallback>(desc); }

}  // namespace QUtils
