// The library quil_TexSwitch: its descriptors in build order (the enumeration visits them
// backwards, "TexSwitchInt" first) and its library descriptor.
#include "textures/single/switch/TexSwitch.h"
#include "textures/single/switch/TexSwitchFloat.h"
#include "textures/single/switch/TexSwitchInt.h"
#include "textures/single/switch/TexSwitchMatrix.h"
#include "textures/single/switch/TexSwitchTransform.h"

namespace {

const struct DescriptorsInBuildOrder {
    DescriptorsInBuildOrder() {
        texSwitchDesc();
        texSwitchFloatDesc();
        texSwitchMatrixDesc();
        texSwitchTransformDesc();
        texSwitchIntDesc();
    }
} descriptorsInBuildOrder;

}  // namespace

QUIL_LIBRARY("SwitchTextures", "Textures that switch their output between different values based on the object being shaded")
