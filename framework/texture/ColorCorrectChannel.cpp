/*
 * Looks up one output channel's source by code: 0 to 4 read the corrected colour, 5 to 9 the
 * received one, 10 to 15 the HSL and HSV values.
 */
#include "framework/texture/ColorCorrectChannel.h"

float getColorCorrectChannel(int selector, const ColorCorrectSources& s) {
    // As unsigned, negative selectors become huge numbers and reach the default.
    switch (static_cast<unsigned>(selector)) {
        case 0: return s.color.color.r;
        case 1: return s.color.color.g;
        case 2: return s.color.color.b;
        case 3: return s.color.alpha;
        case 4: return (s.color.color.r + s.color.color.g + s.color.color.b) / 3.0f;
        case 5: return s.inColor.color.r;
        case 6: return s.inColor.color.g;
        case 7: return s.inColor.color.b;
        case 8: return s.inColor.alpha;
        case 9: return (s.inColor.color.r + s.inColor.color.g + s.inColor.color.b) / 3.0f;
        // Degrees become a fraction of a turn: 180 gives 0.5.
        case 10: return s.hslHue / 360.0f;
        case 11: return s.hslSaturation;
        case 12: return s.hslLightness;
        case 13: return s.hsvHue / 360.0f;
        case 14: return s.hsvSaturation;
        case 15: return s.hsvValue;
        default: return 0.0f;
    }
}
