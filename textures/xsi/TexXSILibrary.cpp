// quil_TexXSI: the descriptors of every plug-in of the library, constructed in row order. Each
// descriptor links itself at the head of the library's list, so the enumeration visits them in
// the reverse order: the last row first. The library descriptor is constructed right after the
// gradient's row. A plug-in joins by taking its row; rows not yet built are marked in place.
#include "framework/plugin/PluginDesc.h"
#include "textures/xsi/XsiDescriptors.h"

namespace {
xsiUVWGenChannelDesc xsiUVWGenChannelDescriptor;  // row 1
texCellDesc texCellDescriptor;  // row 2
// row 3: TexColor8Mix
xsiUVWGenEnvironmentDesc xsiUVWGenEnvironmentDescriptor;  // row 4
texRockDesc texRockDescriptor;  // row 5
// row 6: TexSurfIncidence
// row 7: volumeXSIMulti
texWoodDesc texWoodDescriptor;  // row 8
TexXSIGradientDesc texXSIGradientDescriptor;  // row 9
}  // namespace

QUIL_LIBRARY("XSITex", "Softimage XSI - specific shaders")

namespace {
TexXSIBitmapDesc texXSIBitmapDescriptor;  // row 10
// row 11: TexXSILayered
// row 12: TexScalarMathBasic
// row 13: TexInterpLinear
// row 14: TexDisplacacementRestrict
texVeinDesc texVeinDescriptor;      // row 15
texFabricDesc texFabricDescriptor;  // row 16
TexParticleShapeDesc texParticleShapeDescriptor;  // row 17
// row 18: TexXSIColorCorrection
TexBillboardParticleDesc texBillboardParticleDescriptor;  // row 19
// rows 20-23: TexColor2Scalar, TexXSIScalar2Color, texXSIColor2Alpha, texXSIColor2Vector
texRippleDesc texRippleDescriptor;  // row 24
// row 25: TexXSIColorMix
texFlagstoneDesc texFlagstoneDescriptor;  // row 26
// row 27: TexXSIFalloff
texSnowDesc texSnowDescriptor;  // row 28
TexXSINormalMapDesc texXSINormalMapDescriptor;  // row 29
// row 30: TexXSIIntensity
// row 31: TexXSIMulti
}  // namespace
