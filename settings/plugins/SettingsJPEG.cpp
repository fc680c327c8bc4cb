// The image writer's JPEG settings.
#include "qutils/SettingsRecords.h"
#include "settings/plugins/ImageFormatSettings.h"
#include "settings/plugins/SettingsDesc.h"

namespace QUtils {

// Hands one cached parameter, "quality", to the JPEG writer: the constructor binds it to a field,
// and applyTo passes that field on.
class SettingsJPEG final : public ImageFormatSettings {
public:
    explicit SettingsJPEG(QuilPluginDesc* desc) : ImageFormatSettings(desc, "SettingsJPEG", "JPEG", JPEGWriterSettings::ID) {
        getParameterList()->setParamCache("quality", &quality);
    }

private:
    void applyTo(PluginInterface& writer) override {
        // static_cast makes no run-time check, so writer must really be a JPEGWriterSettings, the
        // interface whose ID the constructor names.
        auto& settings = static_cast<JPEGWriterSettings&>(writer);
        settings.setQuality(quality);
    }

    int quality = 0;
};

SettingsJPEGDesc::SettingsJPEGDesc() : SettingsDesc(2007111506, "SettingsJPEG") {
    params.addParamInt("quality", 85, PARAM_SINGLE, "JPEG quality (1-100)");
}

Plugin* SettingsJPEGDesc::newPlugin(PluginBase*) { return new SettingsJPEG(this); }

}  // namespace QUtils
