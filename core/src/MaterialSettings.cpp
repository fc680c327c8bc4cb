// The render settings record of materials and channel writes by alias.
#include "qutils/MaterialSettings.h"

#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

// Keeps a small table from channel aliases to channel indices and uses it to write render
// channels. The table is two parallel arrays of which the first aliasCount entries are valid. The
// free functions find the settings record through the context's renderer and sequence data, look
// up the alias and pass the value to the context's channel writer. They return 1 after a write and
// 0 when any link in that chain is absent.
int MaterialSettings::setChannelAlias(int alias, int channelIndex) {
    for (int i = 0; i < aliasCount; ++i)
        if (aliases[i] == alias) {
            aliasIndices[i] = channelIndex;
            return 1;
        }
    // Checked after the search, so a known alias can still be redirected when the table is full.
    if (aliasCount >= maxAliases) return 0;
    aliases[aliasCount] = alias;
    aliasIndices[aliasCount++] = channelIndex;
    return 1;
}

int MaterialSettings::findChannel(int alias) const {
    for (int i = 0; i < aliasCount; ++i)
        if (aliases[i] == alias) return aliasIndices[i];
    // Callers test for a negative index, so -1 must stay outside the valid range.
    return -1;
}

MaterialSettings* MaterialSettings::find(QuilSequenceData* sequence) {
    return sequence ? static_cast<MaterialSettings*>(sequence->getInterface(ID)) : nullptr;
}

const MaterialSettings& MaterialSettings::defaults() {
    static const MaterialSettings values;
    return values;
}

const MaterialSettings* getMaterialSettings(const QuilContext& sc) {
    return sc.renderer ? MaterialSettings::find(sc.renderer->getSequenceData()) : nullptr;
}

namespace {

// The channel index of alias when the context has a writer, else -1.
int writableChannel(const QuilContext& sc, int alias) {
    const MaterialSettings* settings = getMaterialSettings(sc);
    return settings && sc.channelWriter ? settings->findChannel(alias) : -1;
}

}  // namespace

int writeChannelByAlias(QuilContext& sc, int alias, const Color& value) {
    const int index = writableChannel(sc, alias);
    // Without a writer the index is also negative, so channelWriter is not null below.
    if (index < 0) return 0;
    sc.channelWriter->writeColor(index, value);
    return 1;
}

int writeChannelByAlias(QuilContext& sc, int alias, const float* values, int count) {
    const int index = writableChannel(sc, alias);
    if (index < 0) return 0;
    sc.channelWriter->writeFloats(index, values, count);
    return 1;
}

}  // namespace QUtils
