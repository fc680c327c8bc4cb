// quil_TexXSI: the descriptors of every plug-in of the library, constructed in row order. Each
// descriptor links itself at the head of the library's list, so the enumeration visits them in
// the reverse order: the last row first. The library descriptor is constructed right after the
// gradient's row.
#include "framework/plugin/PluginDesc.h"
#include "textures/xsi/XsiDescriptors.h"

namespace {
xsiUVWGenChannelDesc xsiUVWGenChannelDescriptor;  // row 1
texCellDesc texCellDescriptor;  // row 2
TexColor8MixDesc texColor8MixDescriptor;  // row 3
xsiUVWGenEnvironmentDesc xsiUVWGenEnvironmentDescriptor;  // row 4
texRockDesc texRockDescriptor;  // row 5
TexSurfIncidenceDesc texSurfIncidenceDescriptor;  // row 6
volumeXSIMultiDesc volumeXSIMultiDescriptor;  // row 7
texWoodDesc texWoodDescriptor;  // row 8
TexXSIGradientDesc texXSIGradientDescriptor;  // row 9
}  // namespace

QUIL_LIBRARY("XSITex", "Softimage XSI - specific shaders")

namespace {
TexXSIBitmapDesc texXSIBitmapDescriptor;  // row 10
TexXSILayeredDesc texXSILayeredDescriptor;  // row 11
TexScalarMathBasicDesc texScalarMathBasicDescriptor;  // row 12
TexInterpLinearDesc texInterpLinearDescriptor;  // row 13
TexDisplacacementRestrictDesc texDisplacacementRestrictDescriptor;  // row 14
texVeinDesc texVeinDescriptor;      // row 15
texFabricDesc texFabricDescriptor;  // row 16
TexParticleShapeDesc texParticleShapeDescriptor;  // row 17
TexXSIColorCorrectionDesc texXSIColorCorrectionDescriptor;  // row 18
TexBillboardParticleDesc texBillboardParticleDescriptor;  // row 19
TexColor2ScalarDesc texColor2ScalarDescriptor;  // row 20
TexXSIScalar2ColorDesc texXSIScalar2ColorDescriptor;  // row 21
texXSIColor2AlphaDesc texXSIColor2AlphaDescriptor;  // row 22
texXSIColor2VectorDesc texXSIColor2VectorDescriptor;  // row 23
texRippleDesc texRippleDescriptor;  // row 24
TexXSIColorMixDesc texXSIColorMixDescriptor;  // row 25
texFlagstoneDesc texFlagstoneDescriptor;  // row 26
TexXSIFalloffDesc texXSIFalloffDescriptor;  // row 27
texSnowDesc texSnowDescriptor;  // row 28
TexXSINormalMapDesc texXSINormalMapDescriptor;  // row 29
TexXSIIntensityDesc texXSIIntensityDescriptor;  // row 30
TexXSIMultiDesc texXSIMultiDescriptor;  // row 31
}  // namespace
