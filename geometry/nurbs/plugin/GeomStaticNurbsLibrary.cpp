// quil_GeomStaticNurbs: the descriptors of the library's plug-ins, constructed in this order. Each
// links itself at the head of the library's list, so the enumeration visits them bottom row
// first: TrimmingRegion, TrimmingRegionsComplex, NURBSCurve, GeomStaticNURBS.
#include "framework/plugin/PluginDesc.h"
#include "geometry/nurbs/plugin/GeomStaticNURBS.h"
#include "geometry/nurbs/plugin/NURBSCurvePlugin.h"
#include "geometry/nurbs/plugin/NURBSTrimmingRegionPlugin.h"
#include "geometry/nurbs/plugin/TrimsComplexPlugin.h"

namespace {
GeomStaticNURBSDesc geomStaticNURBSDesc;
NURBSCurvePluginDesc nurbsCurvePluginDesc;
TrimsComplexPluginDesc trimsComplexPluginDesc;
NURBSTrimmingRegionPluginDesc nurbsTrimmingRegionPluginDesc;
}  // namespace

QUIL_LIBRARY("GeomStaticNURBS", "NURBS geometry for Quil")
