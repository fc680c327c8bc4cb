/*
 * Serves a NURBS surface to the renderer as static geometry: it keeps per-thread caches, creates
 * instances and reads the surface data from the parameter list. renderBegin and frameBegin prepare
 * the caches and the frame time before instances or keyframes are requested. getKeyframeData then
 * reads one record per distinct time, and the first new record of a frame also triggers the
 * reading of trims and settings. Records are pooled: frameEnd only empties the list, and the
 * destructor frees them.
 */
#include "geometry/nurbs/plugin/GeomStaticNURBS.h"

#include <new>

#include "framework/plugin/Allocation.h"
#include "geometry/nurbs/NurbsParamReads.h"
#include "geometry/nurbs/plugin/NURBSCurvePlugin.h"
#include "geometry/nurbs/plugin/NURBSTrimmingRegionPlugin.h"
#include "geometry/nurbs/plugin/StaticNurbsInstance.h"
#include "geometry/nurbs/plugin/TrimsComplexPlugin.h"
#include "geometry/nurbs/trims/TrimCurveLists.h"

using namespace QUtils;

namespace {

// Needs non-null pointers. The target is emptied first because trim records are reused from
// earlier reads and may still hold curves.
void copyCurves(const std::vector<NURBSCurvePlugin*>& curves, TrimCurveList& copies) {
    copies.clear();
    copies.reserve(curves.size());
    for (const NURBSCurvePlugin* curve : curves) copies.push_back(curve->curve);
}

}  // namespace

// These four values are bound to members through the parameter cache, so readSettings does not
// read them; the names must match those declared in GeomStaticNURBSDesc.
GeomStaticNURBS::GeomStaticNURBS(QuilPluginDesc* desc) : QuilStaticGeomSource(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("regularUSteps", &regularUSteps);
    params->setParamCache("regularVSteps", &regularVSteps);
    params->setParamCache("generateStatic", &generateStatic);
    params->setParamCache("primary_visibility", &primaryVisibility);
}

// Runs to keyframeRecords and not to count(), which frameEnd sets to 0 while the pointers stay in
// the array.
GeomStaticNURBS::~GeomStaticNURBS() {
    for (int i = 0; i < keyframeRecords; ++i) delete keyframes.data()[i];
}

// The cast selects the StaticGeomSourceInterface base of this object before the pointer is
// returned as a PluginInterface; other ids go to the base class.
PluginInterface* GeomStaticNURBS::getInterface(InterfaceID id) {
    if (id == InterfaceIDs::StaticGeomSource) return static_cast<StaticGeomSourceInterface*>(this);
    return QuilStaticGeomSource::getInterface(id);
}

void GeomStaticNURBS::renderBegin(QuilRenderer* renderer) {
    threadCount = renderThreadCount(renderer);
    threadCaches.build(renderer);
}

void GeomStaticNURBS::renderEnd(QuilRenderer*) { threadCaches.freeMem(); }

void GeomStaticNURBS::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    // Makes the next newly read keyframe read the trims and settings again, with the trims taken
    // at the frameTime set below.
    settingsRead = false;
    frameTime = nurbs::frameTimeOf(renderer);
    // Shading indexes the tables by render thread: they must cover the frame's threads.
    const int threads = renderThreadCount(renderer);
    // Rebuilding is limited to missing tables or a changed thread count, for instance 8 threads at
    // renderBegin and 4 now; otherwise the tables stay and only their stamps are cleared.
    if (!threadCaches.exists() || threadCaches.threadCount() != threads) {
        threadCount = threads;
        threadCaches.build(renderer);
    } else {
        threadCaches.clearStamps();
    }
}

// The records stay allocated and keyframeRecords keeps its value, so the next frame refills them
// instead of allocating.
void GeomStaticNURBS::frameEnd(QuilRenderer*) { keyframes.setCount(0); }

QuilStaticGeometry* GeomStaticNURBS::newInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                                 InstanceRegistrar* registrar, PluginBase* lightList,
                                                 const TraceTransform&, int nodeValue2, const char* userAttributes,
                                                 int primaryVisible) {
    // A string or an out-of-memory exception from construction becomes a null result, which the
    // caller must expect; other exceptions pass through.
    try {
        return new StaticNurbsInstance(this, material, bsdf, nodeValue1, threadCount, registrar, lightList,
                                       nodeValue2, userAttributes, threadCaches, primaryVisible);
    } catch (const char*) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GeomStaticNURBS::deleteInstance(QuilStaticGeometry* instance) { delete instance; }

// Times are matched by exact equality, so even slightly different times get separate records. The
// list holds pointers, so a returned reference stays in place when the list grows, but a later
// frame may refill the same record.
NurbsKeyframeData& GeomStaticNURBS::getKeyframeData(double time) {
    debugPrintf("Compiling geometry\n");
    for (int i = 0; i < keyframes.count(); ++i)
        if (keyframes[i]->time == time) return *keyframes[i];

    const int index = keyframes.count();
    // Slots below keyframeRecords already own a record from an earlier frame. With 3 records and 1
    // in use, index is 1 and raising the count to 2 brings the second one back; this relies on
    // setCount leaving the stored pointers alone.
    if (index < keyframeRecords) {
        keyframes.setCount(index + 1);
    } else {
        NurbsKeyframeData* record = new NurbsKeyframeData;
        try {
            keyframes.setCount(index + 1);
        } catch (...) {
            // The list does not own the record yet, so it is freed here if growing fails.
            // keyframeRecords rises only after the pointer is stored, which keeps the destructor's
            // loop on valid entries.
            delete record;
            throw;
        }
        keyframes[index] = record;
        ++keyframeRecords;
    }
    NurbsKeyframeData& keyframe = *keyframes[index];
    keyframe.read(time, getParameterList());
    // The trims and settings belong to the frame and not to a keyframe, so further times in the
    // same frame skip this.
    if (!settingsRead) {
        settingsRead = true;
        readSurfaceSettings();
    }
    return keyframe;
}

void GeomStaticNURBS::readSurfaceSettings() {
    QuilParameterList* params = getParameterList();
    // The first source found wins: a usable trimsComplex, then trims, then listTrimCurves. A trims
    // parameter that is present but lists no regions still keeps listTrimCurves from being read.
    if (!fillTrimsFromComplex()) {
        if (QuilPluginParameter* regions = params->getParam("trims"))
            buildTrimsFromRegions(regions);
        else
            buildTrimsFromCurves(params->getParam("listTrimCurves"));
    }
    readSettings();
}

bool GeomStaticNURBS::fillTrimsFromComplex() {
    QuilPluginParameter* complex = getParameterList()->getParam("trimsComplex");
    if (!complex) return false;
    PluginInterface* iface =
        PluginBase::getInterface(complex->getObject(0, frameTime), NURBS_TRIMS_COMPLEX_INTERFACE_ID);
    // An object without the trims interface counts as no complex at all, and the caller goes on to
    // the other two parameters.
    if (!iface) return false;
    static_cast<TrimsComplexInterface*>(iface)->fillTrims(trims, frameTime);
    return true;
}

void GeomStaticNURBS::buildTrimsFromRegions(QuilPluginParameter* regions) {
    if (!regions) return;
    const int count = nurbs::listCount(regions, frameTime);
    trims.resize(static_cast<size_t>(count));
    // Elements that are no region are left out; the records after them move up.
    size_t filled = 0;
    for (int i = 0; i < count; ++i) {
        const NURBSTrimmingRegionPlugin* region =
            NURBSTrimmingRegionPlugin::fromObject(regions->getObject(i, frameTime));
        if (!region) continue;
        // filled never exceeds i, so the index stays inside the resized array. If the second of
        // four elements is no region, elements 0, 2 and 3 land in records 0, 1 and 2, and the
        // final resize drops the fourth.
        TrimRegionData& record = trims[filled++];
        copyCurves(region->outerCurves, record.outerCurves);
        record.innerLoops.resize(region->innerLoops.size());
        for (size_t k = 0; k < region->innerLoops.size(); ++k) copyCurves(region->innerLoops[k], record.innerLoops[k]);
    }
    trims.resize(filled);
}

// The list's count is asked again before every element. Elements that are no curve plug-in
// (an empty reference included) are skipped.
void GeomStaticNURBS::buildTrimsFromCurves(QuilPluginParameter* curves) {
    if (!curves) return;
    // Holds pointers into the curve plug-ins, so the curves are not copied while the list is
    // gathered.
    std::vector<const TrimCurveData*> listed;
    for (int i = 0; i < nurbs::listCount(curves, frameTime); ++i)
        if (const NURBSCurvePlugin* curve = NURBSCurvePlugin::fromObject(curves->getObject(i, frameTime)))
            listed.push_back(&curve->curve);
    trimRegionCursor = buildTrimRegionsFromCurves(listed, trims);
}

// Each setting is its parameter's value at time 0, whatever the frame; a setting the list lacks
// falls back to its default (the subdivision limits keep their values).
void GeomStaticNURBS::readSettings() {
    QuilParameterList* params = getParameterList();
    auto readInt = [params](const char* name, int fallback) {
        QuilPluginParameter* param = params->getParam(name);
        return param ? param->getInt(0, 0.0) : fallback;
    };
    // The member's present value is the fallback here, unlike the fixed defaults used for the
    // direction types and degrees.
    maxSubdivDepth = readInt("maxSubdivDepth", maxSubdivDepth);
    if (QuilPluginParameter* param = params->getParam("flatnessCoef")) flatnessCoef = param->getFloat(0, 0.0);
    QuilPluginParameter* regular = params->getParam("regularSubdiv");
    regularSubdiv = regular && regular->getBool(0, 0.0) != 0;
    uDirectionType = readInt("uDirectionType", 0);
    vDirectionType = readInt("vDirectionType", 0);
    uDegree = readInt("uDegree", 3);
    vDegree = readInt("vDegree", 3);
    flipNormals = readInt("flipNormals", 0);
}

// The defaults of the direction types, degrees and flipNormals agree with the fallbacks in
// readSettings; a change to one belongs in both places.
GeomStaticNURBSDesc::GeomStaticNURBSDesc()
    : UserPluginDesc<GeomStaticNURBS>(2005020101, "GeomStaticNURBS", &params, {InterfaceIDs::StaticGeomSource}) {
    params.addParamVector("cvs", Vector(0.0f, 0.0f, 0.0f), PARAM_LIST, "List of lists with the CVs of the NURBS.");
    params.addParamFloat("weights", 0.0f, PARAM_LIST, "List of lists with the weights for the NURBS's CVs.");
    params.addParamPlugin("trims", 0, PARAM_LIST,
                          "List of TrimmingRegion objects. The orientation is used to determine whether the trim will "
                          "generate geometry inside of it or outside of it");
    params.addParamPlugin("listTrimCurves", 0, PARAM_LIST, "List of NURBSCurve objects - the trimming curves");
    params.addParamPlugin("trimsComplex", NURBS_TRIMS_COMPLEX_INTERFACE_ID, PARAM_SINGLE,
                          "A single plug-in containing all the trim information.");
    params.addParamFloat("uKnots", 0.0f, PARAM_LIST, "U direction knot values");
    params.addParamFloat("vKnots", 0.0f, PARAM_LIST, "V direction knot values");
    params.addParamInt("maxSubdivDepth", 5);
    params.addParamFloat("flatnessCoef", 0.01f);
    params.addParamBool("regularSubdiv", false);
    params.addParamInt("regularUSteps", 20);
    params.addParamInt("regularVSteps", 20);
    params.addParamInt("uDirectionType", 0);
    params.addParamInt("vDirectionType", 0);
    params.addParamInt("uDegree", 3);
    params.addParamInt("vDegree", 3);
    params.addParamBool("flipNormals", false);
    params.addParamBool("generateStatic", false);
    params.addParamBool("primary_visibility", true);
}
