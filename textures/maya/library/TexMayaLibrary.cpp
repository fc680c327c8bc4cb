// quil_TexMaya: the descriptors of every plug-in of the library, constructed in row order, the
// library descriptor last. Each descriptor links itself at the head of the library's list, so
// the enumeration visits them in the reverse order: the last row first. A plug-in joins by
// taking its row below, between its neighbours.
#include "framework/plugin/PluginDesc.h"
#include "textures/maya/cached/TexMayaContrast.h"
#include "textures/maya/colour/TexTemperatureToColor.h"
#include "textures/maya/library/MayaPluginDesc.h"
#include "textures/maya/nodes/FloatToTex.h"
#include "textures/maya/nodes/Gamma.h"
#include "textures/maya/nodes/MultiplyDivide.h"
#include "textures/maya/nodes/TexColorAndAlpha.h"
#include "textures/maya/nodes/TexCondition2.h"
#include "textures/maya/nodes/TexDistanceBetween.h"
#include "textures/maya/nodes/TexHSVToRGB.h"
#include "textures/maya/nodes/TexLuminance.h"
#include "textures/maya/nodes/TexMayaConversion.h"
#include "textures/maya/nodes/TexPlusMinusAverage.h"
#include "textures/maya/nodes/TexRGBToHSV.h"
#include "textures/maya/nodes/TexSetRange.h"
#include "textures/maya/nodes/TexUVWGenToTexture.h"
#include "textures/maya/nodes/TexVectorProduct.h"
#include "textures/maya/nodes/TexVectorToColor.h"
#include "textures/maya/nodes/TransformToTex.h"
#include "textures/maya/placement/MayaProjectionTex.h"
#include "textures/maya/placement/TexStencil.h"
#include "textures/maya/placement/UVWGenMayaPlace2dTexture.h"

using namespace QUtils;

namespace {

constexpr MayaAccepts pluginOnly = MayaAccepts::PluginOnly;
constexpr MayaAccepts colorTexture = MayaAccepts::ColorTexture;

using MultiplyDivideDesc = MayaPluginDesc<MultiplyDivide, MultiplyDivideParams>;
using GammaDesc = MayaPluginDesc<Gamma, GammaParams>;
using UVWGenMayaPlace2dTextureDesc = MayaPluginDesc<UVWGenMayaPlace2dTexture, UVWGenMayaPlace2dTextureParams>;
using MayaProjectionTexDesc = MayaPluginDesc<MayaProjectionTex, MayaProjectionTexParams>;
using TexRGBToHSVDesc = MayaPluginDesc<TexRGBToHSV, TexRGBToHSVParams>;
using TexHSVToRGBDesc = MayaPluginDesc<TexHSVToRGB, TexHSVToRGBParams>;
using TexSetRangeDesc = MayaPluginDesc<TexSetRange, TexSetRangeParams>;
using TexVectorProductDesc = MayaPluginDesc<TexVectorProduct, TexVectorProductParams>;
using TexVectorToColorDesc = MayaPluginDesc<TexVectorToColor, TexVectorToColorParams>;
using TexDistanceBetweenDesc = MayaPluginDesc<TexDistanceBetween, TexDistanceBetweenParams>;
using TexPlusMinusAverageDesc = MayaPluginDesc<TexPlusMinusAverage, TexPlusMinusAverageParams>;
using FloatToTexDesc = MayaPluginDesc<FloatToTex, FloatToTexParams>;
using TransformToTexDesc = MayaPluginDesc<TransformToTex, TransformToTexParams>;
using TexCondition2Desc = MayaPluginDesc<TexCondition2, TexCondition2Params>;
using TexUVWGenToTextureDesc = MayaPluginDesc<TexUVWGenToTexture, TexUVWGenToTextureParams>;
using TexMayaContrastDesc = MayaPluginDesc<TexMayaContrast, TexMayaContrastParams>;
using TexLuminanceDesc = MayaPluginDesc<TexLuminance, TexLuminanceParams>;
using TexColorAndAlphaDesc = MayaPluginDesc<TexColorAndAlpha, TexColorAndAlphaParams>;
using TexStencilDesc = MayaPluginDesc<TexStencil, TexStencilParams>;
using TexMayaConversionDesc = MayaPluginDesc<TexMayaConversion, TexMayaConversionParams>;
using TexTemperatureToColorDesc = MayaPluginDesc<TexTemperatureToColor, TexTemperatureToColorParams>;

// rows 1-8: fluid and hair textures (not yet built)
MultiplyDivideDesc multiplyDivideDesc(2006072902, "MayaMultiplyDivide", pluginOnly);                 // row 9
GammaDesc gammaDesc(2006072903, "MayaGamma", pluginOnly);                                              // row 10
// row 11: matte material (not yet built)
UVWGenMayaPlace2dTextureDesc uvwGenMayaPlace2dTextureDesc(2008041904, "UVWGenMayaPlace2dTexture",
                                                          colorTexture);                               // row 12
MayaProjectionTexDesc mayaProjectionTexDesc(2008052101, "MayaProjectionTex", colorTexture);            // row 13
TexRGBToHSVDesc texRGBToHSVDesc(2008061301, "TexRGBToHSV", colorTexture);                              // row 14
TexHSVToRGBDesc texHSVToRGBDesc(2008061302, "TexHSVToRGB", colorTexture);                              // row 15
TexSetRangeDesc texSetRangeDesc(2008082701, "TexSetRange", colorTexture);                              // row 16
TexVectorProductDesc texVectorProductDesc(2008082702, "TexVectorProduct", colorTexture);               // row 17
TexVectorToColorDesc texVectorToColorDesc(2008082703, "TexVectorToColor", colorTexture);               // row 18
TexDistanceBetweenDesc texDistanceBetweenDesc(2008082801, "TexDistanceBetween", colorTexture);         // row 19
TexPlusMinusAverageDesc texPlusMinusAverageDesc(2009021001, "TexPlusMinusAverage", colorTexture);      // row 20
FloatToTexDesc floatToTexDesc(2009021002, "FloatToTex", colorTexture);                                 // row 21
TransformToTexDesc transformToTexDesc(2010021011, "TransformToTex", colorTexture);                     // row 22
TexCondition2Desc texCondition2Desc(2009021201, "TexCondition2", colorTexture);                        // row 23
TexUVWGenToTextureDesc texUVWGenToTextureDesc(2009021202, "TexUVWGenToTexture", colorTexture);         // row 24
TexMayaContrastDesc texMayaContrastDesc(2009022001, "TexMayaContrast", colorTexture);                 // row 25
// rows 26-28: vertex colour textures (not yet built)
TexLuminanceDesc texLuminanceDesc(2009052801, "TexLuminance", colorTexture);                           // row 29
TexColorAndAlphaDesc texColorAndAlphaDesc(2009101501, "TexColorAndAlpha", colorTexture);               // row 30
TexStencilDesc texStencilDesc(2009110901, "TexStencil", colorTexture);                                // row 31
TexMayaConversionDesc texMayaConversionDesc(2010041401, "TexMayaConversion", colorTexture);            // row 32
// rows 33-34: direct vertex colours, streak-fade material (not yet built)
TexTemperatureToColorDesc texTemperatureToColorDesc(TexTemperatureToColor::pluginID, "TexTemperatureToColor",
                                                    colorTexture);                                     // row 35

}  // namespace

QUIL_LIBRARY("MayaTex", "Maya-specific shaders")
