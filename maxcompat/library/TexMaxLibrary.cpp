// quil_TexMax: the descriptors of every plug-in of the library, constructed in row order. Each
// descriptor links itself at the head of the library's list, so the enumeration visits them in
// the reverse order: the last row first. The library descriptor is constructed between the last
// two rows. A plug-in joins by taking its row below; rows not yet built are marked in place.
#include "framework/plugin/PluginDesc.h"
#include "maxcompat/colour/ColorCorrect.h"
#include "maxcompat/colour/ColorCorrection.h"
#include "maxcompat/colour/ColorTextureToMono.h"
#include "maxcompat/lights/DirectLightMax.h"
#include "maxcompat/lights/LightAmbientMax.h"
#include "maxcompat/lights/OmniLightMax.h"
#include "maxcompat/lights/SpotLightMax.h"
#include "maxcompat/textures/MtlObjBBox.h"
#include "maxcompat/textures/TexBezierCurve.h"
#include "maxcompat/textures/TexColorToFloat.h"
#include "maxcompat/textures/TexCombineColor.h"
#include "maxcompat/textures/TexCombineColorLightMtl.h"
#include "maxcompat/textures/TexCombineFloat.h"
#include "maxcompat/textures/TexCompMax.h"
#include "maxcompat/textures/TexFalloff.h"
#include "maxcompat/textures/TexFloatToColor.h"
#include "maxcompat/textures/TexGradRamp.h"
#include "maxcompat/textures/TexGradient.h"
#include "maxcompat/textures/TexLayeredMax.h"
#include "maxcompat/textures/TexMaskMax.h"
#include "maxcompat/textures/TexMarbleMax.h"
#include "maxcompat/textures/TexMixMax.h"
#include "maxcompat/textures/TexNoise.h"
#include "maxcompat/textures/TexNormalMap.h"
#include "maxcompat/textures/TexOutput.h"
#include "maxcompat/textures/TexRGBMultiply.h"
#include "maxcompat/textures/TexRGBTint.h"
#include "maxcompat/textures/TexSmoke.h"
#include "maxcompat/textures/TexSpeckle.h"
#include "maxcompat/textures/TexSplat.h"
#include "maxcompat/textures/TexStucco.h"
#include "maxcompat/textures/TexSwirl.h"
#include "maxcompat/textures/TexTiles.h"
#include "maxcompat/textures/UVWGenObjectBBox.h"

namespace {
OmniLightMaxDesc omniLightMaxDesc;                        // row 1
SpotLightMaxDesc spotLightMaxDesc;                        // row 2
DirectLightMaxDesc directLightMaxDesc;                    // row 3
LightAmbientMaxDesc lightAmbientMaxDesc;                  // row 4
ColorCorrectionDesc colorCorrectionDesc;                  // row 5
ColorTextureToMonoDesc colorTextureToMonoDesc;            // row 6
ColorCorrectDesc colorCorrectDesc;                        // row 7
TexGradRampDesc texGradRampDesc;                          // row 8
TexLayeredMaxDesc texLayeredMaxDesc;                      // row 9
TexSplatDesc texSplatDesc;                                // row 10
TexStuccoDesc texStuccoDesc;                              // row 11
TexSmokeDesc texSmokeDesc;                                // row 12
TexSpeckleDesc texSpeckleDesc;                            // row 13
TexTilesDesc texTilesDesc;                                // row 14
TexSwirlDesc texSwirlDesc;                                // row 15
TexMarbleMaxDesc texMarbleMaxDesc;                        // row 16
TexMixMaxDesc texMixMaxDesc;                              // row 17
TexMaskMaxDesc texMaskMaxDesc;                            // row 18
TexNoiseDesc texNoiseDesc;                                // row 19
TexFalloffDesc texFalloffDesc;                            // row 20
TexGradientDesc texGradientDesc;                          // row 21
MtlObjBBoxDesc mtlObjBBoxDesc;                            // row 22
UVWGenObjectBBoxDesc uvwGenObjectBBoxDesc;                // row 23
TexOutputDesc texOutputDesc;                              // row 24
TexNormalMapDesc texNormalMapDesc;                        // row 25
TexBezierCurveDesc texBezierCurveDesc;                    // row 26
TexCombineFloatDesc texCombineFloatDesc;                  // row 27
TexCombineColorDesc texCombineColorDesc;                  // row 28
TexCombineColorLightMtlDesc texCombineColorLightMtlDesc;  // row 29
TexRGBTintDesc texRGBTintDesc;                            // row 30
TexRGBMultiplyDesc texRGBMultiplyDesc;                    // row 31
TexFloatToColorDesc texFloatToColorDesc;                  // row 32
TexColorToFloatDesc texColorToFloatDesc;                  // row 33
}  // namespace

QUIL_LIBRARY("MaxTex", "3dsMax-specific shaders")

namespace {
TexCompMaxDesc texCompMaxDesc;  // row 34
}  // namespace
