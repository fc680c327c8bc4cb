// quil_GeomHair: the descriptors of the library's plug-ins. Each links itself at the head of the
// library's list, so the enumeration visits them in the reverse order of these rows.
#include "framework/plugin/PluginDesc.h"
#include "geometry/hair/plugin/GeomMayaHair.h"

namespace {
GeomMayaHairPluginDesc geomMayaHairPluginDesc;  // row 2
// row 1: GeomHair
}  // namespace

QUIL_LIBRARY("HairPlugins", "QuilFur and Maya hair standalone plug-ins.")
