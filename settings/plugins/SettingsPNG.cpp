// The image writer's PNG settings.
#include "qutils/SettingsRecords.h"
#include "settings/plugins/ImageFormatSettings.h"
#include "settings/plugins/SettingsDesc.h"

namespace QUtils {

// Hands two scene parameters to the image writer's PNG settings. The descriptor declares them with
// their defaults and creates the plug-in, the constructor binds each name to a member, and applyTo
// copies the members into the writer's record.
class SettingsPNG final : public ImageFormatSettings {
public:
    explicit SettingsPNG(QuilPluginDesc* desc) : ImageFormatSettings(desc, "SettingsPNG", "PNG", PNGWriterSettings::ID) {
        getParameterList()->setParamCache("compression", &compression);
        getParameterList()->setParamCache("bits_per_channel", &bitsPerChannel);
    }

private:
    void applyTo(PluginInterface& writer) override {
        // The cast is unchecked, so writer must really be a PNGWriterSettings, the record whose ID
        // the constructor gave the base.
        auto& settings = static_cast<PNGWriterSettings&>(writer);
        settings.setCompression(compression);
        settings.setBitsPerChannel(bitsPerChannel);
    }

    int compression = 0;
    int bitsPerChannel = 0;
};

SettingsPNGDesc::SettingsPNGDesc() : SettingsDesc(2007111503, "SettingsPNG") {
    params.addParamInt("compression", 9, PARAM_SINGLE, "Compression for PNG output (0-9)");
    params.addParamInt("bits_per_channel", 8, PARAM_SINGLE, "Bits per channel (8 or 16)");
}

Plugin* SettingsPNGDesc::newPlugin(PluginBase*) { return new SettingsPNG(this); }

}  // namespace QUtils
