// Parameter descriptions shared by the lights: the common parameters of every light, the
// photometric intensity, and the soft-shadow parameters of point lights. A light descriptor
// embeds one of them and adds its own parameters after them.
#pragma once

#include "qutils/Parameters.h"

namespace QUtils {

// The four render-channel lists of a light ("channels", "channels_raw", "channels_diffuse",
// "channels_specular"), appended to a description.
void addLightChannelParams(QuilParameterListDesc& desc);

class CommonLightParams : public QuilParameterListDesc {
public:
    CommonLightParams();
};

// options: LIGHT_NO_INTENSITY leaves out "units", "intensity" and "intensity_tex".
class PhotoLightParams : public CommonLightParams {
public:
    explicit PhotoLightParams(int options);
};

// options as PhotoLightParams, and LIGHT_NO_SHADOW_RADIUS leaves out "shadowRadius" and
// "areaSpeculars"; "shadowSubdivs" is always there.
class PhotoPointLightParams : public PhotoLightParams {
public:
    explicit PhotoPointLightParams(int options);
};

}  // namespace QUtils
