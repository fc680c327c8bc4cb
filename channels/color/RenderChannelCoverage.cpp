// RenderChannelCoverage, the coverage channel: the weight each pixel's samples add up to (alias 10).
#include "channels/color/BasicCallbacks.h"
#include "channels/color/ColorChannels.h"
#include "channels/color/NamedChannel.h"

namespace QUtils {

QuilParameterListDesc* RenderChannelCoverageParams() {
    static ChannelNameParams params("Coverage");
    return &params;
}

Plugin* newRenderChannelCoverage(QuilPluginDesc* desc) { return new NamedChannel<CoverageChannelCallback>(desc); }

}  // namespace QUtils
