// The render settings materials read, as one record published in the sequence data (under
// the stand-in core's own interface ID; may be absent, and then getMaterialSettings answers
// null and readers take the defaults of MaterialSettings::defaults()). Field names follow the
// settings' own parameter names.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/Samplers.h"

namespace QUtils {

class QuilContext;
class QuilSequenceData;

class QUIL_API MaterialSettings : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2026121302;  // the stand-in core's own record ID

    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }

    struct GI {  // SettingsGI
        int on = 0;
        int reflectCaustics = 0;  // "reflect_caustics"
        int refractCaustics = 1;  // "refract_caustics"
        int rayDistanceOn = 0;    // "ray_distance_on"
        float rayDistance = 1e18f;
    } gi;
    struct DMCGI {  // SettingsDMCGI
        int subdivs = 8;
    } dmcGI;
    struct Caustics {  // SettingsCaustics
        int on = 0;
    } caustics;
    struct Options {  // SettingsOptions
        int reflectionRefraction = 1;  // "mtl_reflectionRefraction"
        int limitDepth = 0;            // "mtl_limitDepth"
        int maxDepth = 5;              // "mtl_maxDepth"
        int glossy = 1;                // "mtl_glossy"
    } options;
    struct ColorMapping {  // SettingsColorMapping
        float gamma = 1.0f;
        int linearWorkflow = 0;  // "linearWorkflow"
    } colorMapping;
    struct IrradianceMapSettings {  // the irradiance-map settings words
        int minRate = -3;
        int maxRate = 0;
        int subdivs = 50;
        int interpSamples = 20;
        int multipass = 1;          // "multipass"
        int interpolationMode = 1;  // "interpolation_mode"
    } irradianceMap;
    struct InputGamma {  // the options' input gamma switch and value
        int on = 0;
        float gamma = 1.0f;
    } inputGamma;

    // Channel sets of traced reflection and refraction (RenderChannelsInfo).
    RenderChannelsInfo reflectChannels;
    RenderChannelsInfo refractChannels;

    // Channel aliases: the index of the channel registered under an alias (-1: none).
    static constexpr int maxAliases = 16;
    int setChannelAlias(int alias, int channelIndex);  // 0 when the table is full
    int findChannel(int alias) const;

    // The record published in the sequence data, or null.
    static MaterialSettings* find(QuilSequenceData* sequence);
    static const MaterialSettings& defaults();

private:
    int aliasCount = 0;
    int aliases[maxAliases] = {};
    int aliasIndices[maxAliases] = {};
};

// The record of the sequence data of the context's renderer, or null.
QUIL_API const MaterialSettings* getMaterialSettings(const QuilContext& sc);

// Adds value to the channel registered under alias through the context's channel writer;
// nothing without a writer or such an alias. Returns 1 when written.
QUIL_API int writeChannelByAlias(QuilContext& sc, int alias, const Color& value);
// The same for a record of count floats (ChannelWriter::writeFloats).
QUIL_API int writeChannelByAlias(QuilContext& sc, int alias, const float* values, int count);

}  // namespace QUtils
