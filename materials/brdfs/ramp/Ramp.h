// The ramps of the ramp material: sorted keys, each with a position in [0, 1], a value (a colour
// or a float, or a texture that supplies it at the shading point) and the interpolation towards
// the next key, plus the selector of what the ramp is indexed by.
#pragma once

#include "framework/plugin/Table.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;
class QuilPluginParameter;
class TextureInterface;
class TextureFloatInterface;

// Interpolation of a segment, stored in its left key ("0: none, 1: linear, 2: smooth, 3: spline");
// any other value behaves as none.
enum RampInterpolation : int { RAMP_NONE = 0, RAMP_LINEAR = 1, RAMP_SMOOTH = 2, RAMP_SPLINE = 3 };

// What a ramp is indexed by. The specular ramps use RAMP_HIGHLIGHT (the highlight cosine).
enum RampInput : int {
    RAMP_LIGHT_ANGLE = 0,
    RAMP_FACING_ANGLE = 1,
    RAMP_BRIGHTNESS = 2,
    RAMP_NORMALIZED_BRIGHTNESS = 3,
    RAMP_HIGHLIGHT = 4
};

struct ColorRampEntry {
    int interpolation;
    float position;
    TextureInterface* texture;  // not owned; when set, the key's colour at the shading point
    AColor color;
};

struct FloatRampEntry {
    int interpolation;
    float position;
    TextureFloatInterface* texture;  // not owned
    float value;
};

template <class Entry>
class Ramp {
public:
    Table<Entry> keys{100};
    int input = RAMP_FACING_ANGLE;

    bool empty() const { return keys.count() == 0; }
    // Rebuilds the keys from three parallel lists at time t: the shortest list decides the key
    // count (a missing parameter or a single value counts as an empty list), then the keys are
    // sorted by position.
    void read(QuilPluginParameter* positions, QuilPluginParameter* values, QuilPluginParameter* interpolations,
              double t);
};

typedef Ramp<ColorRampEntry> ColorRamp;
typedef Ramp<FloatRampEntry> FloatRamp;

// The ramp's value at input x (limited to at most 1, with no lower limit); the key textures are
// evaluated at sc. A ramp without keys reads as zero: (0, 0, 0, 0) and 0.
AColor evalColor(const ColorRamp& ramp, QuilContext& sc, float x);
float evalFloat(const FloatRamp& ramp, QuilContext& sc, float x);

// The input of a ramp by its selector where no light direction is at hand: light angle 0.55
// (a light at 90 degrees), facing angle max(0, N . -D) with the context's shading normal and
// ray direction, anything else 0.
float rampInputWithoutLight(const QuilContext& sc, int selector);

}  // namespace QUtils
