// The descriptors of quil_TexXSI's plug-ins, defined in each plug-in's source file and
// constructed in TexXSILibrary.cpp.
#pragma once

#include "textures/xsi/XsiPluginDesc.h"

// Declares the descriptor classes of the library, grouped by the kind of parameter list they hold.
// The library source constructs one object of each, and each plug-in's own source defines the
// constructor, which fills and publishes the parameters, and newPlugin, which creates the plug-in.
// A new plug-in needs all three.
QUIL_XSI_MAPPED_DESCRIPTOR(texCellDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(texRockDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(texWoodDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(texVeinDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(texFabricDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(texRippleDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(texFlagstoneDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(texSnowDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(TexXSIGradientDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(TexXSIBitmapDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(TexParticleShapeDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(TexBillboardParticleDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(TexXSINormalMapDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(TexColor8MixDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(TexXSIScalar2ColorDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(texXSIColor2AlphaDesc);
QUIL_XSI_MAPPED_DESCRIPTOR(texXSIColor2VectorDesc);
// The second argument names the parameter list type. The layered and intensity plug-ins here
// derive from CommonTexture.
QUIL_XSI_DESCRIPTOR(TexXSILayeredDesc, CommonTextureParams);
QUIL_XSI_DESCRIPTOR(TexXSIColorCorrectionDesc, CommonTextureParams);
QUIL_XSI_DESCRIPTOR(TexXSIColorMixDesc, CommonTextureParams);
QUIL_XSI_DESCRIPTOR(TexXSIIntensityDesc, CommonTextureParams);
// These take the plain parameter list, without the common texture parameters; TexXSIMulti, a float
// texture, is one of them.
QUIL_XSI_DESCRIPTOR(TexSurfIncidenceDesc, QUtils::QuilParameterListDesc);
QUIL_XSI_DESCRIPTOR(TexScalarMathBasicDesc, QUtils::QuilParameterListDesc);
QUIL_XSI_DESCRIPTOR(TexInterpLinearDesc, QUtils::QuilParameterListDesc);
QUIL_XSI_DESCRIPTOR(TexDisplacacementRestrictDesc, QUtils::QuilParameterListDesc);
QUIL_XSI_DESCRIPTOR(TexColor2ScalarDesc, QUtils::QuilParameterListDesc);
QUIL_XSI_DESCRIPTOR(TexXSIMultiDesc, QUtils::QuilParameterListDesc);
QUIL_XSI_DESCRIPTOR(volumeXSIMultiDesc, QUtils::QuilParameterListDesc);
QUIL_XSI_DESCRIPTOR(TexXSIFalloffDesc, QUtils::QuilParameterListDesc);
// The channel generator is the one descriptor here that uses the UVW generator parameters.
QUIL_XSI_DESCRIPTOR(xsiUVWGenChannelDesc, UVWGenBaseParams);
QUIL_XSI_DESCRIPTOR(xsiUVWGenEnvironmentDesc, QUtils::QuilParameterListDesc);
