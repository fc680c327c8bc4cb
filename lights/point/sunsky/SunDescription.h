// The sun's description, the record the sun interface "EXT_SUN" fills and from which the sky
// and the sun's light are derived.
#pragma once

#include <cstdint>

#include "framework/plugin/PluginBase.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilParameterListDesc;
class TextureInterface;

// The rows the sun light and the sky texture both register first, in order: "transform",
// "target_transform", "turbidity", "ozone", "water_vapour", "intensity_multiplier",
// "size_multiplier", "up_vector", "invisible", "horiz_illum", "sky_model".
void addSkyDescriptionParams(QuilParameterListDesc& desc);

// Every producer starts from these defaults.
struct SunDescription {
    Vector sunDir{0.57735026f, 0.57735026f, 0.57735026f};  // unit, toward the sun
    Vector upDir{0.0f, 0.0f, 1.0f};                         // unit zenith
    float turbidity = 3.0f;
    float sizeMult = 1.0f;
    float intensityMult = 1.0f;
    float ozone = 0.35f;        // cm
    float waterVapour = 2.0f;   // cm of precipitable water
    float shadowBias = 0.0f;
    int shadowSubdivs = 8;
    TextureInterface* shadowTex = nullptr;  // null: black shadows
    int sunInvisible = 0;       // 1: no disc in the sky and in reflections
    float distance = 100.0f;    // from the sun's position to its target
    float photonRadius = 50.0f;
    Vector position{0.0f, 0.0f, 0.0f};
    int specMode = 0;           // luminance mode; 0 from every producer here
    int reserved = 1;
    int skyModel = 0;           // 0 Preetham, 1 CIE clear, 2 CIE overcast; others black
    float horizIllum = 25000.0f;
    float photometricScale = 1.0f;
    int affectDiffuse = 1;
    int affectSpecular = 1;
};

namespace SunInterfaceIDs {
constexpr InterfaceID Sun = 0x77919761;  // "EXT_SUN"
}

class QuilSunInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return SunInterfaceIDs::Sun; }
    const char* getInterfaceName() const override { return "EXT_SUN"; }
    // Fills desc for the given time; with cache non-zero the sun's parameters are cached at that
    // time first.
    virtual void getSunParams(double time, SunDescription& desc, const TracePoint& refPos, int cache) = 0;
};

}  // namespace QUtils
