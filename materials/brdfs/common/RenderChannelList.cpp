/*
 * Rebuilds a table of channel indices from a plug-in list in list order, duplicates included;
 * entries without the interface leave no gap, so table positions need not match list positions.
 */
#include "materials/brdfs/common/RenderChannelList.h"

#include "qutils/Parameters.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

void collectChannelIndices(QuilPluginParameter* list, Table<int>& indices) {
    indices.setCount(0);
    if (!list) return;
    const int count = list->getCount(0.0);
    for (int i = 0; i < count; ++i) {
        auto* channel = static_cast<RenderChannelInterface*>(
            PluginBase::getInterface(list->getObject(i, 0.0), RenderChannelInterface::ID));
        if (channel) indices.append(channel->getChannelIndex());
    }
}

}  // namespace QUtils
