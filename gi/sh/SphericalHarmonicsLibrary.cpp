// quil_SphericalHarmonics. Descriptors are built in this order and enumerate from the last one
// built.
#include "gi/sh/ShSettingsDesc.h"

namespace {

QUtils::SphericalHarmonicsExporterSettingsDesc exporterSettingsDesc;
QUtils::SphericalHarmonicsRendererSettingsDesc rendererSettingsDesc;

}  // namespace

QUIL_LIBRARY("SphericalHarmonicsPlugins", "Quil Spherical Harmonics plugins")
