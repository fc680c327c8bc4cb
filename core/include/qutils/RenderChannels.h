// Render channels as lights see them: a channel plug-in answers the render-channel interface
// with its index, and the shading context may carry a writer that adds colours to channels.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;
class QuilSequenceData;
class FragmentList;

// Interface of a render-channel plug-in (no "EXT_" name). Lights read only the channel index.
class RenderChannelInterface : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2005101401;  // 0x77836B59

    InterfaceID getInterfaceID() const override { return ID; }
    // Registers the channel in the sequence's table of output channels.
    virtual void setupSequenceData(QuilSequenceData* sequence) = 0;
    // Index that the last registration gave the channel in that table; -1 when it failed.
    virtual int getChannelIndex() = 0;
};

// Receives what a shading point writes to render channels (the real core adds the colour to
// the channel's pixel). The stand-in core has no image: tests install their own writer.
class QUIL_API ChannelWriter {
public:
    virtual ~ChannelWriter();
    virtual void writeColor(int channelIndex, const Color& value) = 0;
    // Merges a spawned context's fragments, times weight, into the parent's fragment list
    // (FragmentList::merge); nothing when the parent has none.
    virtual void mergeFragments(QuilContext& parent, const FragmentList& child, const Color& weight, int flags);
};

}  // namespace QUtils
