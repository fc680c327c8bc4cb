// Hue, saturation and value of a colour, as the remap and ramp textures convert them. Hue is in
// degrees (0 up to 360), saturation and value in the colour's own scale. Single precision.
#pragma once

#include "qutils/Types.h"

struct ColorHSV {
    float h, s, v;
};

// Value is the largest component; a grey colour (or a NaN spread) has hue 0 and saturation 0,
// and a value of 0 saturation 0. A saturation past the float range (a value tiny against the
// spread) is the largest float, of its sign.
ColorHSV rgbToHSV(const QUtils::Color& c);

// Back to RGB from the hue sector coordinate z (hue / 60: sector floor(z), fraction z - floor(z)).
// Saturation 0 gives (v, v, v); sectors 0 to 4 have their own order, every other sector (5 and
// above, negative, NaN) is treated as sector 5.
QUtils::Color hsvToRGB(float z, float s, float v);
