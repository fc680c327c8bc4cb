// 
#include "cameras/filters/FilterDesc.h"
#include "cameras/filters/SizedFilter.h"

namespace QUtils {

// The default width 4 gives radius 2, so the weights cross zero near distance 1 and are negative
// from there to the rim.
class FilterSinc final : public SizedFilter<SincLanczosFilter> {
public:
    using SizedFilter::SizedFilter;
};

FilterSincDesc::FilterSincDesc() : SettingsPluginDesc(2005052606, "FilterSinc", &params), params(4.0f) {}

Plugin* FilterSincDesc::newPlugin(PluginBase*) { return new FilterSinc(this); }

}  // namespace QUtils
