// The IES light of the 3D-package scenes: the cached placement, and the direction normalised
// before it is taken into the light's frame.
#pragma once

#include "lights/point/ies/IESLight.h"

namespace QUtils {

class IESLightMax : public IESLight {
public:
    explicit IESLightMax(QuilPluginDesc* desc) : IESLight(desc) {}

    Color getLightFilter(const QuilContext& sc) override;
};

}  // namespace QUtils
