// Descriptors of the filter library: settings descriptors (SettingsPluginDesc) that each hold
// their plug-in's parameter description; FiltersLibrary.cpp builds them in order.
#pragma once

#include "framework/plugin/EmptyParams.h"
#include "framework/plugin/SettingsPluginDesc.h"

namespace QUtils {

// The one parameter of most filters: "size", the filter width in pixels.
class FilterSizeParams : public QuilParameterListDesc {
public:
    explicit FilterSizeParams(float defaultSize);
};

// FilterMitNet's: "size", then the cubic's "blur" (B) and "ringing" (C).
class FilterMitNetParams : public FilterSizeParams {
public:
    FilterMitNetParams();
};

// One descriptor class per plug-in; its constructor and newPlugin are in the plug-in's file.
#define QUIL_FILTER_DESC(PluginClass, ParamsClass)             \
    class PluginClass##Desc final : public SettingsPluginDesc { \
    public:                                                     \
        PluginClass##Desc();                                    \
        Plugin* newPlugin(PluginBase* host) override;           \
                                                                \
    private:                                                    \
        ParamsClass params;                                     \
    };

QUIL_FILTER_DESC(FilterArea, FilterSizeParams)
QUIL_FILTER_DESC(FilterBox, FilterSizeParams)
QUIL_FILTER_DESC(FilterTriangle, FilterSizeParams)
QUIL_FILTER_DESC(FilterLanczos, FilterSizeParams)
QUIL_FILTER_DESC(FilterCatmullRom, EmptyParams)
QUIL_FILTER_DESC(FilterSinc, FilterSizeParams)
QUIL_FILTER_DESC(FilterGaussian, FilterSizeParams)
QUIL_FILTER_DESC(FilterCookVariable, FilterSizeParams)
QUIL_FILTER_DESC(FilterMitNet, FilterMitNetParams)

#undef QUIL_FILTER_DESC

}  // namespace QUtils
