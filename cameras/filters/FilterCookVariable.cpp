// The Cook variable filter: a Gaussian of fixed width, exp(-d^2), shifted down to reach 0 at the
// radius size/2 and cut off there.
#include <cmath>

#include "cameras/filters/FilterDesc.h"
#include "cameras/filters/SizedFilter.h"

namespace QUtils {

class FilterCookVariable final : public SizedFilterKernel {
public:
    using SizedFilterKernel::SizedFilterKernel;

    float getWeight(double x, double y) override {
        const float d2 = float(x * x + y * y);
        if (d2 > radius2) return 0.0f;
        return std::exp(-d2) - std::exp(-radius2);
    }

private:
    void setupKernel() override { radius2 = radius * radius; }

    float radius2 = 0.0f;
};

FilterCookVariableDesc::FilterCookVariableDesc()
    : SettingsPluginDesc(2010051101, "FilterCookVariable", &params), params(3.0f) {}

Plugin* FilterCookVariableDesc::newPlugin(PluginBase*) { return new FilterCookVariable(this); }

}  // namespace QUtils
