// The nine plug-ins of quil_RenderChannelColor, as their files give them to the registration
// file (RenderChannelsLibrary.cpp).
#pragma once

#include "channels/common/ChannelDesc.h"

namespace QUtils {

QUIL_CHANNEL_PLUGIN(RenderChannelColor)
QUIL_CHANNEL_PLUGIN(RenderChannelNormals)
QUIL_CHANNEL_PLUGIN(RenderChannelZDepth)
QUIL_CHANNEL_PLUGIN(RenderChannelRenderID)
QUIL_CHANNEL_PLUGIN(RenderChannelVelocity)
QUIL_CHANNEL_PLUGIN(RenderChannelExtraTex)
QUIL_CHANNEL_PLUGIN(RenderChannelCoverage)
QUIL_CHANNEL_PLUGIN(RenderChannelNodeID)
QUIL_CHANNEL_PLUGIN(RenderChannelDRBucket)

}  // namespace QUtils
