// The Gaussian filter: sigma = size/4, radius size/2, and weights that go on beyond the radius
// (the core decides how far it looks from the radius alone).
#include <cmath>

#include "cameras/filters/FilterDesc.h"
#include "cameras/filters/SizedFilter.h"

namespace QUtils {

class FilterGaussian final : public SizedFilterKernel {
public:
    using SizedFilterKernel::SizedFilterKernel;

    float getWeight(double x, double y) override {
        if (!(radius > 0.0f)) return 0.0f;
        return std::exp(float(-(x * x + y * y) / twoSigma2)) / twoPiSigma2;
    }

private:
    void setupKernel() override {
        const float sigma = radius * 0.5f;
        twoSigma2 = 2.0f * sigma * sigma;
        twoPiSigma2 = 2.0f * float(filterPi) * sigma * sigma;
    }

    float twoSigma2 = 0.0f, twoPiSigma2 = 0.0f;
};

FilterGaussianDesc::FilterGaussianDesc() : SettingsPluginDesc(2007020101, "FilterGaussian", &params), params(3.0f) {}

Plugin* FilterGaussianDesc::newPlugin(PluginBase*) { return new FilterGaussian(this); }

}  // namespace QUtils
