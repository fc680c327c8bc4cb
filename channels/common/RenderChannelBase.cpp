/*
 * Registers a channel's callback in the sequence's output table and keeps the index under which
 * shading later writes values. Setup finds the table, caches the parameters, lets the subclass
 * ready its callback and appends it, in that order.
 */
#include "channels/common/RenderChannelBase.h"

#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {
// Filled when the library is loaded, indexed by the data type code.
const int elementSizes[] = {0, 4, 12, 8, 4, 12};
}  // namespace

int channelElementSize(int dataType) {
    // The range test guards the table, so -1 or 6 gives 0 instead of a read outside it.
    return dataType >= 0 && dataType < int(sizeof(elementSizes) / sizeof(elementSizes[0])) ? elementSizes[dataType] : 0;
}

PluginInterface* RenderChannelBase::getInterface(InterfaceID id) {
    if (id == RenderChannelInterface::ID) return static_cast<RenderChannelInterface*>(this);
    return QuilPlugin::getInterface(id);
}

void RenderChannelBase::setupSequenceData(QuilSequenceData* sequence) {
    OutputChannelTable* table = findOutputChannels(sequence);
    if (!table) {
        // Resets an index left by an earlier setup, so shading that tests for a negative index
        // writes nothing.
        channelIndex = -1;
        return;
    }
    // Must come before prepareCallback, which copies the cached members into the callback.
    cacheForRegistration();
    RegionChannelCallback* callback = prepareCallback();
    channelIndex = appendChannel(*table, callback);
}

OutputChannelTable* RenderChannelBase::findOutputChannels(QuilSequenceData* sequence) {
    OutputChannelTable* table = getOutputChannelTable(sequence);
    if (!table && sequence && sequence->progress)
        sequence->progress->printMessage("SequenceData does not support EXT_SDATA_OUTPUT_CHANNELS interface.\n");
    return table;
}

void RenderChannelBase::cacheForRegistration() {
    if (QuilParameterList* params = getParameterList()) params->cacheParams(0.0, TracePoint(0.0, 0.0, 0.0));
}

int RenderChannelBase::appendChannel(OutputChannelTable& table, RegionChannelCallback* callback) {
    table.channels.append(callback);
    // The new entry is the last one: the first channel gets 0, the third 2.
    return table.channels.count() - 1;
}

void suffixedChannelName(CharString& out, const CharString& parameter, const char* suffix) {
    out.set(parameter.empty() ? "" : parameter.ptr());
    out.append(suffix);
}

}  // namespace QUtils
