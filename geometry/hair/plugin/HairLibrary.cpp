// quil_GeomHair: the descriptors of the library's plug-ins. Each links itself at the head of the
// library's list, so the enumeration visits them bottom row first: GeomHair, then GeomMayaHair.
#include "framework/plugin/PluginDesc.h"
#include "geometry/hair/plugin/GeomHair.h"
#include "geometry/hair/plugin/GeomMayaHair.h"

namespace {
GeomMayaHairPluginDesc geomMayaHairPluginDesc;
GeomHairPluginDesc geomHairPluginDesc;
}  // namespace

QUIL_LIBRARY("HairPlugins", "QuilFur and Maya hair standalone plug-ins.")
