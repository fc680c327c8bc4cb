// Render-wide values that lights read from the core: the render mode, the global shadow
// switch, the GI-only switch, the transparency depth, the global light multiplier and
// light-level colour, two settings that decide whether marked rays (context ray flag 0x10) see
// specular light, and the sample handles that lights pass back to the adaptive sampler.
//
// Stand-in choices: the record is published in the sequence data under the stand-in's own
// interface ID below and may be absent; shading contexts point at it (QuilContext::lighting)
// and a null pointer reads as the defaults (shadows on, multiplier 1, white light level).
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilSequenceData;

class QUIL_API LightingSettings : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2026121301;  // the stand-in core's own record ID

    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }

    int renderMode = 0;            // 2: every light renders, whatever its "enabled"
    int globalShadows = 1;         // 0 turns shadows of all lights off
    float lightMultiplier = 1.0f;  // global light multiplier, used by cut-off tests
    Color lightLevel{1.0f, 1.0f, 1.0f};  // global light level for "use_global_light_level"
    // Marked rays get no specular light when the first is 0 or the second is non-zero.
    int markedRaySpecular = 1;
    int markedRayNoSpecular = 0;
    // "light_onlyGI": lights light only through GI, so their surfaces are not seen directly.
    int onlyGI = 0;
    // "mtl_transpMaxLevels": transparency levels a ray passes before surfaces turn opaque.
    int transpMaxLevels = 50;

    // A new handle for one render; 0 is never handed out.
    int newSampleHandle() { return ++lastSampleHandle; }

    // The record published in the sequence data, or null.
    static LightingSettings* find(QuilSequenceData* sequence);
    // The values to use when no record is there.
    static const LightingSettings& defaults();

private:
    int lastSampleHandle = 0;
};

}  // namespace QUtils
