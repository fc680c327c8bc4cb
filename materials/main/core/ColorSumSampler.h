// Base of the main material's integrands: the core's adaptive sampler calls sample once per
// sample and multResult once at the end. Each keeps the running sum of what it traced and the
// layer colour that every returned sample is multiplied by; the layered BRDF writes the colour
// and clears the sum before each integration.
#pragma once

#include "qutils/Samplers.h"

namespace QUtils {

class ColorSumSampler : public AdaptiveColorSampler {
public:
    Color sum;
    Color color;

    void multResult(float k) override { sum *= k; }

protected:
    // Adds a traced colour to the sum; the sample as the core receives it.
    Color accumulate(const Color& traced) {
        sum += traced;
        return traced * color;
    }
};

}  // namespace QUtils
