// 
#include "cameras/filters/FilterDesc.h"
#include "cameras/filters/SizedFilter.h"

namespace QUtils {

// The default width 1.5 gives radius 0.75, and the weight falls linearly with distance: 0.5 at
// 0.375 and 0 at the rim.
class FilterTriangle final : public SizedFilter<TriangleFilter> {
public:
    using SizedFilter::SizedFilter;
};

FilterTriangleDesc::FilterTriangleDesc() : SettingsPluginDesc(2005052603, "FilterTriangle", &params), params(1.5f) {}

Plugin* FilterTriangleDesc::newPlugin(PluginBase*) { return new FilterTriangle(this); }

}  // namespace QUtils
