/*
 * Goes from the sequence data to the output options, on to the plug-in behind their image writer,
 * and asks it for one format's interface. Each failing step prints its own message and returns
 * null, so applyTo runs only when an interface was found.
 */
#include "settings/plugins/ImageFormatSettings.h"

#include "qutils/QuilRenderer.h"
#include "qutils/SettingsRecords.h"

namespace QUtils {

PluginBase* imageWriterPlugin(const OutputOptions& output) {
    return output.imageWriter ? output.imageWriter->getPlugin() : nullptr;
}

PluginInterface* findFormatWriter(QuilSequenceData* sequence, const char* tag, const char* format,
                                  InterfaceID writerID) {
    auto* output = static_cast<OutputOptions*>(sequence->getInterface(OutputOptions::ID));
    if (!output) {
        printSettingsMessage(sequence, "[%s] Cannot get EXT_SDATA_OUTPUT_OPTIONS interface.\n", tag);
        return nullptr;
    }
    if (!output->imageWriter) {
        printSettingsMessage(sequence, "[%s] No image writer specified.\n", tag);
        return nullptr;
    }
    PluginInterface* writer = PluginBase::getInterface(imageWriterPlugin(*output), writerID);
    if (!writer) printSettingsMessage(sequence, "[%s] Image writer does not support %s settings.\n", tag, format);
    return writer;
}

void ImageFormatSettings::setupSequenceData(QuilSequenceData* sequence) {
    // Caching comes first and happens even without a writer, because applyTo passes on the cached
    // values.
    cacheAtSequenceStart();
    if (PluginInterface* writer = findFormatWriter(sequence, tag, format, writerID)) applyTo(*writer);
}

}  // namespace QUtils
