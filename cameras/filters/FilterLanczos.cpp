// 
#include "cameras/filters/FilterDesc.h"
#include "cameras/filters/SizedFilter.h"

namespace QUtils {

// At the default width 1.5 the weight falls from 1 at the centre through about 0.64 at distance
// 0.375 to nearly 0 at 0.75.
class FilterLanczos final : public SizedFilter<LanczosFilter> {
public:
    using SizedFilter::SizedFilter;
};

FilterLanczosDesc::FilterLanczosDesc() : SettingsPluginDesc(2005052604, "FilterLanczos", &params), params(1.5f) {}

Plugin* FilterLanczosDesc::newPlugin(PluginBase*) { return new FilterLanczos(this); }

}  // namespace QUtils
