// The image writer's TGA settings.
#include "qutils/SettingsRecords.h"
#include "settings/plugins/ImageFormatSettings.h"
#include "settings/plugins/SettingsDesc.h"

namespace QUtils {

// Hands the scene's compression type to the image writer's TGA settings, through a member bound in
// the constructor and read in applyTo.
class SettingsTGA final : public ImageFormatSettings {
public:
    explicit SettingsTGA(QuilPluginDesc* desc) : ImageFormatSettings(desc, "SettingsTGA", "TGA", TGAWriterSettings::ID) {
        getParameterList()->setParamCache("compression", &compression);
    }

private:
    void applyTo(PluginInterface& writer) override {
        // An unchecked downcast, valid only for the record that TGAWriterSettings::ID identifies.
        // An unset parameter arrives as 2, not as the member's initial 0.
        auto& settings = static_cast<TGAWriterSettings&>(writer);
        settings.setCompression(compression);
    }

    int compression = 0;
};

SettingsTGADesc::SettingsTGADesc() : SettingsDesc(2010110801, "SettingsTGA") {
    params.addParamInt("compression", 2, PARAM_SINGLE, "Compression type for TGA output");
}

Plugin* SettingsTGADesc::newPlugin(PluginBase*) { return new SettingsTGA(this); }

}  // namespace QUtils
