/*
 * Turns the trim regions of a surface from three number lists into TrimRegionList entries on
 * request. getInterface hands out the interface, and fillTrims looks up the lists, reads them at
 * the asked time and leaves the decoding to readPackedTrims. Nothing is cached, so each call reads
 * the parameters again.
 */
#include "geometry/nurbs/plugin/TrimsComplexPlugin.h"

#include "geometry/nurbs/PackedTrims.h"

using namespace QUtils;

namespace {

// A list the core keeps in another element type comes without data: an empty stream.
template <class T>
PackedStream<T> streamOf(const RefArray<T>& list) {
    // A count without data is ignored: a null pointer with a count of 12 gives a stream of length
    // 0.
    return PackedStream<T>{list.data, list.data ? list.count : 0};
}

}  // namespace

PluginInterface* TrimsComplexPlugin::getInterface(InterfaceID id) {
    // The cast selects the second base, whose address can differ from the plugin's own.
    if (id == NURBS_TRIMS_COMPLEX_INTERFACE_ID) return static_cast<TrimsComplexInterface*>(this);
    return QuilPlugin::getInterface(id);
}

void TrimsComplexPlugin::fillTrims(TrimRegionList& trims, double time) {
    QuilParameterList* params = getParameterList();
    QuilPluginParameter* counts = params->getParam("count");
    QuilPluginParameter* cvs = params->getParam("cvs");
    QuilPluginParameter* knots = params->getParam("knots");
    if (!counts || !cvs || !knots) {
        trims.clear();
        return;
    }
    // The handles release the lists when they go.
    const RefArray<int> countList = counts->getIntList(time);
    const RefArray<float> cvList = cvs->getFloatList(time);
    const RefArray<float> knotList = knots->getFloatList(time);
    // The streams hold bare pointers into the lists, so the three handles have to live until this
    // call returns.
    readPackedTrims(streamOf(countList), streamOf(cvList), streamOf(knotList), trims);
}

TrimsComplexPluginDesc::TrimsComplexPluginDesc()
    : UserPluginDesc<TrimsComplexPlugin>(2009093001, "TrimmingRegionsComplex", &params,
                                         {NURBS_TRIMS_COMPLEX_INTERFACE_ID}) {
    params.addParamInt("count", 0, PARAM_LIST,
                       "List containing information about the number of regions, number of boundaries within them, "
                       "number of curves for a boundary, the curves' number of cvs, knots and degree");
    params.addParamFloat("cvs", 0.0f, PARAM_LIST,
                         "List containg pairs of (u, v) coordinates of control vertices for all the curves");
    params.addParamFloat("knots", 0.0f, PARAM_LIST, "List containing the knot values for all the curves");
}
