// The image writer's TIFF settings.
#include "qutils/SettingsRecords.h"
#include "settings/plugins/ImageFormatSettings.h"
#include "settings/plugins/SettingsDesc.h"

namespace QUtils {

// Hands the scene's bit depth to the image writer's TIFF settings, through a member bound in the
// constructor and read in applyTo.
class SettingsTIFF final : public ImageFormatSettings {
public:
    explicit SettingsTIFF(QuilPluginDesc* desc) : ImageFormatSettings(desc, "SettingsTIFF", "TIFF", TIFFWriterSettings::ID) {
        getParameterList()->setParamCache("bits_per_channel", &bitsPerChannel);
    }

private:
    void applyTo(PluginInterface& writer) override {
        // An unchecked downcast, valid only for the record that TIFFWriterSettings::ID identifies.
        auto& settings = static_cast<TIFFWriterSettings&>(writer);
        settings.setBitsPerChannel(bitsPerChannel);
    }

    int bitsPerChannel = 0;
};

SettingsTIFFDesc::SettingsTIFFDesc() : SettingsDesc(2008012406, "SettingsTIFF") {
    // The default 32 means floating-point output, unlike the 8 bits that PNG and SGI start from.
    params.addParamInt("bits_per_channel", 32, PARAM_SINGLE,
                       "Bits per channel (8, 16 bit fixed or 32-bit floating point)");
}

Plugin* SettingsTIFFDesc::newPlugin(PluginBase*) { return new SettingsTIFF(this); }

}  // namespace QUtils
