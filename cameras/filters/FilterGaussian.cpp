// The Gaussian filter: sigma = size/4, radius size/2, and weights that go on beyond the radius
// (the core decides how far it looks from the radius alone).
#include <cmath>

#include "cameras/filters/FilterDesc.h"
#include "cameras/filters/ImageFilters.h"
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

class FilterGaussian final : public QuilRenderSettings, public ImageFilter {
public:
    explicit FilterGaussian(QuilPluginDesc* desc) : QuilRenderSettings(desc), ImageFilter(0.0f) {
        getParameterList()->setParamCache("size", &size);
    }

    void setupSequenceData(QuilSequenceData* sequence) override {
        cacheAtSequenceStart();
        radius = radiusOfSize(size);
        const float sigma = radius * 0.5f;
        twoSigma2 = 2.0f * sigma * sigma;
        twoPiSigma2 = 2.0f * float(filterPi) * sigma * sigma;
        sequence->imageFilter = this;
    }

    float getWeight(double x, double y) override {
        if (!(radius > 0.0f)) return 0.0f;
        return std::exp(float(-(x * x + y * y) / twoSigma2)) / twoPiSigma2;
    }

private:
    // Kept apart from the radius: the core re-caches parameters at every frame begin, which
    // must not undo the halving.
    float size = 0.0f;
    float twoSigma2 = 0.0f, twoPiSigma2 = 0.0f;
};

FilterGaussianDesc::FilterGaussianDesc() : FilterDesc(2007020101, "FilterGaussian", &params), params(3.0f) {}

Plugin* FilterGaussianDesc::newPlugin(PluginBase*) { return new FilterGaussian(this); }

}  // namespace QUtils
