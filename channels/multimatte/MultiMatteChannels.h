// The two plug-ins of quil_RenderChannelMultiMatte, as their files give them to the registration
// file (MultiMatteLibrary.cpp).
#pragma once

#include "channels/common/ChannelDesc.h"

namespace QUtils {

QUIL_CHANNEL_PLUGIN(RenderChannelMultiMatte)
QUIL_CHANNEL_PLUGIN(RenderChannelObjectSelect)

}  // namespace QUtils
