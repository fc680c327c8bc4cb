// quil_TexMaya: the descriptors of every plug-in of the library, constructed in row order, the
// library descriptor last. Each descriptor links itself at the head of the library's list, so
// the enumeration visits them in the reverse order: the last row first. A plug-in joins by
// taking its row below, between its neighbours.
#include "framework/plugin/PluginDesc.h"
#include "textures/maya/cached/TexMayaContrast.h"
#include "textures/maya/colour/TexTemperatureToColor.h"
#include "textures/maya/fluid/TexMayaFluid.h"
#include "textures/maya/fluid/TexMayaFluidCombined.h"
#include "textures/maya/fluid/TexMayaFluidProcedural.h"
#include "textures/maya/fluid/TexMayaFluidTransformed.h"
#include "textures/maya/hair/TexMayaHairColor.h"
#include "textures/maya/hair/TexMayaHairIncandescence.h"
#include "textures/maya/hair/TexMayaHairTransparency.h"
#include "textures/maya/hair/TexQuilFurSampler.h"
#include "textures/maya/library/MayaPluginDesc.h"
#include "textures/maya/materials/MayaMtlMatte.h"
#include "textures/maya/materials/MtlStreakFade.h"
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
#include "textures/maya/vertexcolor/TexMeshVertexColor.h"
#include "textures/maya/vertexcolor/TexMeshVertexColorChannel.h"
#include "textures/maya/vertexcolor/TexMeshVertexColorWithDefault.h"
#include "textures/maya/vertexcolor/TexVertexColorDirect.h"

using namespace QUtils;

namespace {

// Short names, so that each row below says in one word which ID its descriptor takes besides the
// plug-in one. For pluginOnly, MayaPluginDesc passes an empty list, so the 0 that mayaAcceptedID
// returns for that kind is not handed on as an ID.
constexpr MayaAccepts pluginOnly = MayaAccepts::PluginOnly;
constexpr MayaAccepts colorTexture = MayaAccepts::ColorTexture;
// Resolves to the literal 2010040601; the other texture kinds and the material go through named
// constants.
constexpr MayaAccepts fluidTexture = MayaAccepts::FluidTexture;
constexpr MayaAccepts floatTexture = MayaAccepts::FloatTexture;
constexpr MayaAccepts material = MayaAccepts::Material;

using TexMayaFluidDesc = MayaPluginDesc<TexMayaFluid, TexMayaFluidParams>;
using TexMayaFluidProceduralDesc = MayaPluginDesc<TexMayaFluidProcedural, TexMayaFluidProceduralParams>;
using TexMayaFluidCombinedDesc = MayaPluginDesc<TexMayaFluidCombined, TexMayaFluidCombinedParams>;
using TexMayaFluidTransformedDesc = MayaPluginDesc<TexMayaFluidTransformed, TexMayaFluidTransformedParams>;
using TexMayaHairColorDesc = MayaPluginDesc<TexMayaHairColor, TexMayaHairColorParams>;
using TexMayaHairIncandescenceDesc = MayaPluginDesc<TexMayaHairIncandescence, TexMayaHairIncandescenceParams>;
using TexMayaHairTransparencyDesc = MayaPluginDesc<TexMayaHairTransparency, TexMayaHairTransparencyParams>;
using TexQuilFurSamplerDesc = MayaPluginDesc<TexQuilFurSampler, TexQuilFurSamplerParams>;

using MultiplyDivideDesc = MayaPluginDesc<MultiplyDivide, MultiplyDivideParams>;
using GammaDesc = MayaPluginDesc<Gamma, GammaParams>;
using MayaMtlMatteDesc = MayaPluginDesc<MayaMtlMatte, MayaMtlMatteParams>;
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
using TexMeshVertexColorDesc = MayaPluginDesc<TexMeshVertexColor, TexMeshVertexColorParams>;
using TexMeshVertexColorWithDefaultDesc =
    MayaPluginDesc<TexMeshVertexColorWithDefault, TexMeshVertexColorWithDefaultParams>;
using TexMeshVertexColorChannelDesc = MayaPluginDesc<TexMeshVertexColorChannel, TexMeshVertexColorChannelParams>;
using TexLuminanceDesc = MayaPluginDesc<TexLuminance, TexLuminanceParams>;
using TexColorAndAlphaDesc = MayaPluginDesc<TexColorAndAlpha, TexColorAndAlphaParams>;
using TexStencilDesc = MayaPluginDesc<TexStencil, TexStencilParams>;
using TexMayaConversionDesc = MayaPluginDesc<TexMayaConversion, TexMayaConversionParams>;
using TexVertexColorDirectDesc = MayaPluginDesc<TexVertexColorDirect, TexVertexColorDirectParams>;
using MtlStreakFadeDesc = MayaPluginDesc<MtlStreakFade, MtlStreakFadeParams>;
using TexTemperatureToColorDesc = MayaPluginDesc<TexTemperatureToColor, TexTemperatureToColorParams>;

// The constructors of these namespace-scope objects do the registering; nothing else here refers
// to the objects by name. C++ constructs them from top to bottom within one source file, so moving
// a row changes the list: with 35 rows, row 35 is visited first, row 8 is the 28th and row 1 the
// last.
TexMayaFluidDesc texMayaFluidDesc(2010042501, "TexMayaFluid", fluidTexture);                          // row 1
TexMayaFluidProceduralDesc texMayaFluidProceduralDesc(2010042502, "TexMayaFluidProcedural", fluidTexture);  // row 2
// IDs need not rise with the rows: this one is 2010052401 and the next row goes back to
// 2010042503. Sorting the rows by ID would therefore change the order of enumeration.
TexMayaFluidCombinedDesc texMayaFluidCombinedDesc(2010052401, "TexMayaFluidCombined", fluidTexture);  // row 3
// The only row with floatTexture; its three fluid neighbours above take the fluid texture's ID.
TexMayaFluidTransformedDesc texMayaFluidTransformedDesc(2010042503, "TexMayaFluidTransformed",
                                                        floatTexture);                                 // row 4
// The three hair rows differ only in class, ID and name. Their Params types are all aliases of
// EmptyParams, yet each descriptor embeds an object of its own, so no description is shared
// between them.
TexMayaHairColorDesc texMayaHairColorDesc(2010021102, "TexMayaHairColor", colorTexture);              // row 5
TexMayaHairIncandescenceDesc texMayaHairIncandescenceDesc(2010021103, "TexMayaHairIncandescence",
                                                          colorTexture);                               // row 6
TexMayaHairTransparencyDesc texMayaHairTransparencyDesc(2010021104, "TexMayaHairTransparency",
                                                        colorTexture);                                 // row 7
// pluginOnly, because the plug-in object itself is no texture: the float texture is a member of
// it, reached through the output parameter "distance_along_strand".
TexQuilFurSamplerDesc texQuilFurSamplerDesc(2010031001, "TexQuilFurSampler", pluginOnly);             // row 8
// The registered name is not the class name here: the string is "MayaMultiplyDivide", and
// "MayaGamma" in the next row. Code that creates plug-ins by name, as the hair tests do, depends
// on the string, so the class can be renamed freely but the string cannot.
MultiplyDivideDesc multiplyDivideDesc(2006072902, "MayaMultiplyDivide", pluginOnly);                 // row 9
GammaDesc gammaDesc(2006072903, "MayaGamma", pluginOnly);                                              // row 10
MayaMtlMatteDesc mayaMtlMatteDesc(2006113001, "MayaMtlMatte", pluginOnly);                          // row 11
UVWGenMayaPlace2dTextureDesc uvwGenMayaPlace2dTextureDesc(2008041904, "UVWGenMayaPlace2dTexture",
                                                          colorTexture);                               // row 12
MayaProjectionTexDesc mayaProjectionTexDesc(2008052101, "MayaProjectionTex", colorTexture);            // row 13
TexRGBToHSVDesc texRGBToHSVDesc(2008061301, "TexRGBToHSV", colorTexture);                              // row 14
TexHSVToRGBDesc texHSVToRGBDesc(2008061302, "TexHSVToRGB", colorTexture);                              // row 15
// Traced for this row: the TexSetRangeParams base is built first, then UserPluginDesc receives
// 2008082701, the name, the address of those parameters and a one-element list holding the colour
// texture's ID.
TexSetRangeDesc texSetRangeDesc(2008082701, "TexSetRange", colorTexture);                              // row 16
TexVectorProductDesc texVectorProductDesc(2008082702, "TexVectorProduct", colorTexture);               // row 17
TexVectorToColorDesc texVectorToColorDesc(2008082703, "TexVectorToColor", colorTexture);               // row 18
TexDistanceBetweenDesc texDistanceBetweenDesc(2008082801, "TexDistanceBetween", colorTexture);         // row 19
TexPlusMinusAverageDesc texPlusMinusAverageDesc(2009021001, "TexPlusMinusAverage", colorTexture);      // row 20
// The literal IDs in these rows all differ. A new row needs a number that none of them uses, and
// that is not TexTemperatureToColor::pluginID either.
FloatToTexDesc floatToTexDesc(2009021002, "FloatToTex", colorTexture);                                 // row 21
TransformToTexDesc transformToTexDesc(2010021011, "TransformToTex", colorTexture);                     // row 22
// A row works only with a Params class that can be constructed without arguments, because the
// holder in MayaPluginDesc creates it that way.
TexCondition2Desc texCondition2Desc(2009021201, "TexCondition2", colorTexture);                        // row 23
TexUVWGenToTextureDesc texUVWGenToTextureDesc(2009021202, "TexUVWGenToTexture", colorTexture);         // row 24
TexMayaContrastDesc texMayaContrastDesc(2009022001, "TexMayaContrast", colorTexture);                 // row 25
TexMeshVertexColorDesc texMeshVertexColorDesc(2009022301, "TexMeshVertexColor", colorTexture);       // row 26
// The registered names of rows 26 to 28 begin alike, so these plug-ins are told apart only by the
// whole string or by the ID.
TexMeshVertexColorWithDefaultDesc texMeshVertexColorWithDefaultDesc(2009061101, "TexMeshVertexColorWithDefault",
                                                                    colorTexture);                     // row 27
TexMeshVertexColorChannelDesc texMeshVertexColorChannelDesc(2009052202, "TexMeshVertexColorChannel",
                                                            colorTexture);                             // row 28
TexLuminanceDesc texLuminanceDesc(2009052801, "TexLuminance", colorTexture);                           // row 29
// Like the other rows, this object has static storage, so the embedded parameters whose address
// the base received last as long as the descriptor does. A descriptor made as a local would take
// its parameters with it when it went out of scope.
TexColorAndAlphaDesc texColorAndAlphaDesc(2009101501, "TexColorAndAlpha", colorTexture);               // row 30
TexStencilDesc texStencilDesc(2009110901, "TexStencil", colorTexture);                                // row 31
TexMayaConversionDesc texMayaConversionDesc(2010041401, "TexMayaConversion", colorTexture);            // row 32
TexVertexColorDirectDesc texVertexColorDirectDesc(2010041702, "TexVertexColorDirect", colorTexture);  // row 33
// The only row with material, so its descriptor takes the material's ID in place of a texture's.
MtlStreakFadeDesc mtlStreakFadeDesc(2010052001, "MtlStreakFade", material);                           // row 34
// The ID comes from the class's own constant instead of a literal, so the number is defined in one
// place and other code can name it. As the last row it ends up at the head of the list; a row
// added below would take that place.
TexTemperatureToColorDesc texTemperatureToColorDesc(TexTemperatureToColor::pluginID, "TexTemperatureToColor",
                                                    colorTexture);                                     // row 35

}  // namespace

// Has to stay below the rows: initialization runs downwards, so the 35 descriptors are already
// linked when the library's own is constructed. It also stands outside the unnamed namespace,
// which would give internal linkage to what the macro defines. The name given here, "MayaTex", is
// not that of the binary, which the tests load as quil_TexMaya.so.
QUIL_LIBRARY("MayaTex", "Maya-specific shaders")
