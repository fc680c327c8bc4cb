// The material description of the colour-correction textures: the source colour (raised to the
// gamma when one applies), the corrected texture's own description, then the gamma line.
#pragma once

#include <cmath>

#include "qutils/ShaderSource.h"
#include "qutils/TextureInterfaces.h"

namespace maxtex {

inline void describeCorrection(QUtils::RTTexInterface& self, const QUtils::Color& sourceColor, bool hasGamma,
                               float gamma, QUtils::TextureInterface* texture, const char* outputName,
                               const char* target, QUtils::ShaderSource& source, QUtils::OCLData& data) {
    QUtils::Color c = sourceColor;
    if (hasGamma)
        for (int i = 0; i < 3; ++i) c[i] = std::pow(c[i], gamma);
    source.printf("color %g %g %g\n", double(c.r), double(c.g), double(c.b));
    self.getRTTexInterfaceSource(texture, outputName, "", target, source, data);
    if (hasGamma) source.printf("gamma %g\n", double(gamma));
}

}  // namespace maxtex
