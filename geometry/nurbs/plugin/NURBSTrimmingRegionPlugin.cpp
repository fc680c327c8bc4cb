/*
 * Gathers, at frame begin, the curve plug-ins that a trim region's parameters refer to, as
 * pointers and not as copies of curve data. The inner boundaries are read as a list of lists, by
 * entering one element after another; the outer boundary goes through the same helper with its own
 * count. An object is recognised as a region by the ID that getInterface answers.
 */
#include "geometry/nurbs/plugin/NURBSTrimmingRegionPlugin.h"

#include "geometry/nurbs/NurbsParamReads.h"
#include "geometry/nurbs/plugin/NURBSCurvePlugin.h"

using namespace QUtils;

namespace {

// Appends the curve plug-ins among the first count elements of the list (or of its entered
// element).
void appendCurves(QuilPluginParameter* list, double time, int count, std::vector<NURBSCurvePlugin*>& curves) {
    // Elements that are not curves are skipped, so the result can be shorter than count and its
    // positions need not match those of the list.
    for (int j = 0; j < count; ++j)
        if (NURBSCurvePlugin* curve = NURBSCurvePlugin::fromObject(list->getObject(j, time)))
            curves.push_back(curve);
}

}  // namespace

PluginInterface* NURBSTrimmingRegionPlugin::getInterface(InterfaceID id) {
    if (id == NURBS_TRIMMING_REGION_INTERFACE_ID) return static_cast<QuilPluginInterface*>(this);
    return QuilPlugin::getInterface(id);
}

NURBSTrimmingRegionPlugin* NURBSTrimmingRegionPlugin::fromObject(PluginBase* object) {
    PluginInterface* iface = PluginBase::getInterface(object, NURBS_TRIMMING_REGION_INTERFACE_ID);
    return iface ? static_cast<NURBSTrimmingRegionPlugin*>(static_cast<QuilPluginInterface*>(iface)) : nullptr;
}

void NURBSTrimmingRegionPlugin::frameBegin(QuilRenderer* renderer) {
    const double time = nurbs::frameTimeOf(renderer);
    QuilParameterList* params = getParameterList();
    if (QuilPluginParameter* inner = params->getParam("innerCurves")) {
        // One loop is made per element up front, so each loop keeps its element's index and stays
        // empty when the element cannot be entered.
        innerLoops.assign(static_cast<size_t>(nurbs::listCount(inner, time)), {});
        for (size_t i = 0; i < innerLoops.size(); ++i) {
            void* element = inner->getElement(static_cast<int>(i));
            if (!element) continue;
            // The count is asked for again because, between getElement and releaseElement, it is
            // that of the entered element. Each entered element is released before the next one is
            // entered.
            appendCurves(inner, time, nurbs::listCount(inner, time), innerLoops[i]);
            inner->releaseElement(element);
        }
    }
    outerCurves.clear();
    if (QuilPluginParameter* outer = params->getParam("outerCurve")) {
        // Registered as one value, which the core reports with the count -1.
        const int count = outer->getCount(time);
        appendCurves(outer, time, count == PARAM_SINGLE ? 1 : nurbs::listCount(outer, time), outerCurves);
    }
}

// Answers the geometry-source ID as the surface's descriptor does, though a region makes no
// geometry.
NURBSTrimmingRegionPluginDesc::NURBSTrimmingRegionPluginDesc()
    : UserPluginDesc<NURBSTrimmingRegionPlugin>(2005022103, "TrimmingRegion", &params,
                                                {InterfaceIDs::StaticGeomSource}) {
    params.addParamPlugin("innerCurves", 0, PARAM_LIST,
                          "List of NURBSCurve objects - the inner curves for the trimming region");
    params.addParamPlugin("outerCurve", 0, PARAM_SINGLE,
                          "A NURBSCurve object - the outer curve for the trimming region");
}
