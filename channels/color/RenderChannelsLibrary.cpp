// quil_RenderChannelColor. Descriptors are built in this order and enumerate from the last one
// built (bucket first, colour last).
#include "channels/color/ColorChannels.h"

namespace QUtils {
namespace {

// Objects at namespace scope in one file are constructed from top to bottom, and each constructor
// links its descriptor at the head of the library's list, so moving one of these lines changes the
// enumeration order. The Params function is called during that same construction, as an argument.
ChannelDesc colorDesc(2005141002, "RenderChannelColor", RenderChannelColorParams(), newRenderChannelColor);
ChannelDesc normalsDesc(2005141003, "RenderChannelNormals", RenderChannelNormalsParams(), newRenderChannelNormals);
ChannelDesc zDepthDesc(2005141004, "RenderChannelZDepth", RenderChannelZDepthParams(), newRenderChannelZDepth);
ChannelDesc renderIDDesc(2005141005, "RenderChannelRenderID", RenderChannelRenderIDParams(), newRenderChannelRenderID);
ChannelDesc velocityDesc(2008250201, "RenderChannelVelocity", RenderChannelVelocityParams(), newRenderChannelVelocity);
ChannelDesc extraTexDesc(2009190301, "RenderChannelExtraTex", RenderChannelExtraTexParams(), newRenderChannelExtraTex);
ChannelDesc coverageDesc(2010081001, "RenderChannelCoverage", RenderChannelCoverageParams(), newRenderChannelCoverage);
ChannelDesc nodeIDDesc(2010210101, "RenderChannelNodeID", RenderChannelNodeIDParams(), newRenderChannelNodeID);
// Built last, so it is found first; a descriptor added below this one would take that place.
ChannelDesc drBucketDesc(2011100401, "RenderChannelDRBucket", RenderChannelDRBucketParams(), newRenderChannelDRBucket);

}  // namespace
}  // namespace QUtils

QUIL_LIBRARY("RenderChannels", "Render channels for Quil")
