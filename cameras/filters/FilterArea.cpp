// 
#include "cameras/filters/FilterDesc.h"
#include "cameras/filters/SizedFilter.h"

namespace QUtils {

// Weighs samples with the disc kernel: the default width 1.5 gives radius 0.75, and a sample
// exactly on the rim still counts in full.
class FilterArea final : public SizedFilter<DiscFilter> {
public:
    using SizedFilter::SizedFilter;
};

FilterAreaDesc::FilterAreaDesc() : SettingsPluginDesc(2005052601, "FilterArea", &params), params(1.5f) {}

Plugin* FilterAreaDesc::newPlugin(PluginBase*) { return new FilterArea(this); }

}  // namespace QUtils
