// The image writer's SGI settings.
#include "qutils/SettingsRecords.h"
#include "settings/plugins/ImageFormatSettings.h"
#include "settings/plugins/SettingsDesc.h"

namespace QUtils {

// Hands the scene's bit depth to the image writer's SGI settings. The constructor binds the
// parameter to a member, which applyTo copies into the writer's record.
class SettingsSGI final : public ImageFormatSettings {
public:
    explicit SettingsSGI(QuilPluginDesc* desc) : ImageFormatSettings(desc, "SettingsSGI", "SGI", SGIWriterSettings::ID) {
        getParameterList()->setParamCache("bits_per_channel", &bitsPerChannel);
    }

private:
    void applyTo(PluginInterface& writer) override {
        // An unchecked downcast: writer has to be the record that SGIWriterSettings::ID
        // identifies. The value passes unchecked, 8 when unset.
        auto& settings = static_cast<SGIWriterSettings&>(writer);
        settings.setBitsPerChannel(bitsPerChannel);
    }

    int bitsPerChannel = 0;
};

SettingsSGIDesc::SettingsSGIDesc() : SettingsDesc(2010050701, "SettingsSGI") {
    params.addParamInt("bits_per_channel", 8, PARAM_SINGLE, "Bits per channel (8 or 16)");
}

Plugin* SettingsSGIDesc::newPlugin(PluginBase*) { return new SettingsSGI(this); }

}  // namespace QUtils
