// The base of every render-channel plug-in: a QuilPlugin that also answers the render-channel
// interface (2005101401), plus the registration steps every channel shares.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "qutils/RenderChannels.h"
#include "tools/descdump/CharString.h"

namespace QUtils {

// Bytes of one pixel value per channel data type (0 none, 1 float, 2 colour, 3 eight bytes,
// 4 integer, 5 vector); 0 for a code outside the table.
int channelElementSize(int dataType);

enum ChannelDataType : int { CHANNEL_NONE = 0, CHANNEL_FLOAT = 1, CHANNEL_COLOR = 2, CHANNEL_EIGHT_BYTES = 3,
                             CHANNEL_INT = 4, CHANNEL_VECTOR = 5 };

class RenderChannelBase : public QuilPlugin, public RenderChannelInterface {
public:
    explicit RenderChannelBase(QuilPluginDesc* desc) : QuilPlugin(desc) {}

    // 2005101401: the render-channel part; 0x7776FFFF: the parameter part; others: the list.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<QuilPlugin*>(this); }

    // Registration of a channel with one callback: the table (or the missing-table message and
    // index -1), the parameters cached for time 0, the callback that prepareCallback readies,
    // appended; its index stored. Channels with more to do override it.
    void setupSequenceData(QuilSequenceData* sequence) override;
    int getChannelIndex() override { return channelIndex; }

protected:
    // The callback to append, with the name and the cached settings copied in.
    virtual RegionChannelCallback* prepareCallback() { return nullptr; }

    // Step 1 and 2 of registration: the sequence's output-channel table, or null after writing
    // the missing-table message to the sequence's log (when it has one).
    static OutputChannelTable* findOutputChannels(QuilSequenceData* sequence);
    // Copies the parameters for time 0 (registration reads the cached values).
    void cacheForRegistration();
    // Appends the callback and returns its index. A failed growth throws the heap-reporting
    // allocation's text and leaves the table as it was.
    static int appendChannel(OutputChannelTable& table, RegionChannelCallback* callback);

    int channelIndex = -1;
};

// The name rule: a parameter that holds a text (even the empty one) gives an unshared copy; one
// that holds no text gives the null string.
inline void copyChannelName(CharString& callbackName, const CharString& parameter) { callbackName.set(parameter.ptr()); }

// The parameter's text with suffix appended ("_filter", "_alpha"); the suffix alone when the
// parameter holds no text or the empty text.
void suffixedChannelName(CharString& out, const CharString& parameter, const char* suffix);

// The opacity a channel weights a hit's value by: max(0, 1 - transparency), so a transparency
// above 1 gives 0, never a negative value.
inline float channelOpacity(float transparency) { return transparency < 1.0f ? 1.0f - transparency : 0.0f; }

}  // namespace QUtils
