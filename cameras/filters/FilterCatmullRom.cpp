// The Catmull-Rom filter: the Catmull-Rom cubic over a fixed radius of 2 pixels. It has no
// parameters and is its own kernel.
#include <cmath>

#include "cameras/filters/FilterDesc.h"
#include "framework/plugin/RenderSettings.h"
#include "qutils/ImageFilter.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

class FilterCatmullRom final : public QuilRenderSettings, public ImageFilter {
public:
    explicit FilterCatmullRom(QuilPluginDesc* desc) : QuilRenderSettings(desc), ImageFilter(2.0f) {}

    void setupSequenceData(QuilSequenceData* sequence) override {
        cacheAtSequenceStart();
        sequence->imageFilter = this;
    }

    float getWeight(double x, double y) override {
        const float d2 = float(x * x + y * y);
        const float t = 2.0f * std::sqrt(d2) / radius;
        if (t < 1.0f) return (t * t * (3.0f * t - 5.0f) + 2.0f) * 0.5f;
        if (t < 2.0f) return (t * ((5.0f - t) * t - 8.0f) + 4.0f) * 0.5f;
        return 0.0f;
    }
};

FilterCatmullRomDesc::FilterCatmullRomDesc() : SettingsPluginDesc(2005052605, "FilterCatmullRom", &params) {}

Plugin* FilterCatmullRomDesc::newPlugin(PluginBase*) { return new FilterCatmullRom(this); }

}  // namespace QUtils
