// Render-wide light values published in the sequence data, and the channel writer base.
#include "qutils/LightingSettings.h"

#include "qutils/QuilRenderer.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

ChannelWriter::~ChannelWriter() {}

LightingSettings* LightingSettings::find(QuilSequenceData* sequence) {
    return sequence ? static_cast<LightingSettings*>(sequence->getInterface(ID)) : nullptr;
}

const LightingSettings& LightingSettings::defaults() {
    static const LightingSettings values;
    return values;
}

}  // namespace QUtils
