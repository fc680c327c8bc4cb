// 
#include "cameras/filters/FilterDesc.h"
#include "cameras/filters/SizedFilter.h"

namespace QUtils {

// With the default width 1.5 the square spans -0.75 to 0.75: a sample at x = -0.75 counts, one at
// 0.75 does not.
class FilterBox final : public SizedFilter<BoxFilter> {
public:
    using SizedFilter::SizedFilter;
};

FilterBoxDesc::FilterBoxDesc() : SettingsPluginDesc(2005052602, "FilterBox", &params), params(1.5f) {}

Plugin* FilterBoxDesc::newPlugin(PluginBase*) { return new FilterBox(this); }

}  // namespace QUtils
