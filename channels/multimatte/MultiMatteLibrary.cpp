// quil_RenderChannelMultiMatte. Descriptors are built in this order and enumerate from the last
// one built (object select first).
#include "channels/multimatte/MultiMatteChannels.h"

namespace QUtils {
namespace {

ChannelDesc multiMatteDesc(2008121101, "RenderChannelMultiMatte", RenderChannelMultiMatteParams(),
                           newRenderChannelMultiMatte);
ChannelDesc objectSelectDesc(2010041201, "RenderChannelObjectSelect", RenderChannelObjectSelectParams(),
                             newRenderChannelObjectSelect);

}  // namespace
}  // namespace QUtils

QUIL_LIBRARY("RenderChannelMultiMatte", "MultiMatte render channel for Quil")
