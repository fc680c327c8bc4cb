// What the image-format settings share: finding the image writer that the output-options record
// names and its settings interface of one format, and the base of the plug-ins that only hand
// that interface their values at sequence set-up.
#pragma once

#include "framework/plugin/RenderSettings.h"

namespace QUtils {

class OutputOptions;

// The plug-in that owns the record's image-writer interface; null without a writer or owner.
PluginBase* imageWriterPlugin(const OutputOptions& output);

// The image writer's interface of the format, found through the sequence data's output-options
// record. Null after writing the message that says why: "[<tag>] Cannot get
// EXT_SDATA_OUTPUT_OPTIONS interface.\n", "[<tag>] No image writer specified.\n" or "[<tag>]
// Image writer does not support <format> settings.\n".
PluginInterface* findFormatWriter(QuilSequenceData* sequence, const char* tag, const char* format,
                                  InterfaceID writerID);

class ImageFormatSettings : public QuilRenderSettings {
public:
    // Caches the parameters and hands the writer the values; nothing more when it has no
    // interface of the format.
    void setupSequenceData(QuilSequenceData* sequence) final;

protected:
    ImageFormatSettings(QuilPluginDesc* desc, const char* tag, const char* format, InterfaceID writerID)
        : QuilRenderSettings(desc), tag(tag), format(format), writerID(writerID) {}
    // Called with the writer's interface of writerID.
    virtual void applyTo(PluginInterface& writer) = 0;

private:
    const char* tag;
    const char* format;
    InterfaceID writerID;
};

}  // namespace QUtils
