// The per-channel source pick of the colour-correction texture: each output channel (red,
// green, blue, alpha) is taken from a value that the user selects with an integer code.
#pragma once

#include "qutils/Types.h"

// Values gathered while correcting one colour; lives on the evaluating thread's stack.
struct ColorCorrectSources {
    QUtils::AColor inColor;  // as the texture received it
    float hslHue;            // degrees
    float hslSaturation;
    float hslLightness;
    float hsvHue;            // degrees
    float hsvSaturation;
    float hsvValue;
    QUtils::AColor color;    // after the corrections made before the channel pick
};

// Codes 0-15 as in the selector parameters' help text ("0-red, 1-green, ... 15-hsv_value");
// any other value, negative ones included, gives 0.
float getColorCorrectChannel(int selector, const ColorCorrectSources& sources);
