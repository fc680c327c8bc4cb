// Descriptors of the filter library: each holds its plug-in's parameter description, answers the
// settings interface (0x77770010) and the parameter interface (0x7776FFFF) only, and links itself
// at the head of the library's list when constructed (FiltersLibrary.cpp builds them in order).
#pragma once

#include "framework/plugin/EmptyParams.h"
#include "framework/plugin/QuilPlugin.h"

namespace QUtils {

class FilterDesc : public QuilPluginDesc {
public:
    FilterDesc(uint64_t pluginID, const char* name, QuilParameterListDesc* params);

    uint64_t getPluginID() override { return pluginID; }
    const char* getName() override { return name; }
    void deletePlugin(Plugin* plugin) override { delete plugin; }
    int supportsInterface(InterfaceID id) override;

private:
    uint64_t pluginID;
    const char* name;
};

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
    class PluginClass##Desc final : public FilterDesc {         \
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
