/*
 * Copies the parameters of one trimming curve into `curve` at each frame begin, so that whoever
 * assembles the trims reads plain data. The vertex and knot lists are emptied and refilled each
 * time, while a degree or boundary whose parameter is absent keeps its earlier value. A reader
 * that holds only a PluginBase reaches the curve through fromObject, which relies on getInterface
 * answering the curve ID.
 */
#include "geometry/nurbs/plugin/NURBSCurvePlugin.h"

#include "geometry/nurbs/NurbsParamReads.h"

using namespace QUtils;

PluginInterface* NURBSCurvePlugin::getInterface(InterfaceID id) {
    if (id == NURBS_CURVE_INTERFACE_ID) return static_cast<QuilPluginInterface*>(this);
    return QuilPlugin::getInterface(id);
}

NURBSCurvePlugin* NURBSCurvePlugin::fromObject(PluginBase* object) {
    PluginInterface* iface = PluginBase::getInterface(object, NURBS_CURVE_INTERFACE_ID);
    // Undoes the cast of getInterface step by step: the pointer was handed out as a
    // QuilPluginInterface, so it passes through that type before it becomes the plug-in.
    return iface ? static_cast<NURBSCurvePlugin*>(static_cast<QuilPluginInterface*>(iface)) : nullptr;
}

void NURBSCurvePlugin::frameBegin(QuilRenderer* renderer) {
    const double time = nurbs::frameTimeOf(renderer);
    QuilParameterList* params = getParameterList();
    if (QuilPluginParameter* degree = params->getParam("degree")) curve.degree = degree->getInt(0, 0.0);

    curve.cvs.clear();
    if (QuilPluginParameter* cvs = params->getParam("cvs")) {
        for (int i = 0; i < nurbs::listCount(cvs, time); ++i) {
            const Vector cv = cvs->getVector(i, time);
            // The first two components change places: a given (1, 2, 0) is stored as (2, 1, 0).
            curve.cvs.push_back(Vector(cv.y, cv.x, cv.z));
        }
    }
    curve.knots.clear();
    if (QuilPluginParameter* knots = params->getParam("knotVector")) {
        for (int i = 0; i < nurbs::listCount(knots, time); ++i) curve.knots.push_back(double(knots->getFloat(i, time)));
    }
    if (QuilPluginParameter* boundary = params->getParam("boundary")) curve.boundary = boundary->getBool(0, 0.0) != 0;
}

// Answers the geometry-source ID as the surface's descriptor does, though a curve makes no
// geometry.
NURBSCurvePluginDesc::NURBSCurvePluginDesc()
    : UserPluginDesc<NURBSCurvePlugin>(2005022101, "NURBSCurve", &params, {InterfaceIDs::StaticGeomSource}) {
    params.addParamInt("degree", 3, PARAM_SINGLE, "Degree of the curve");
    params.addParamVector("cvs", Vector(0.0f, 0.0f, 0.0f), PARAM_LIST, "The control vertices of the curve");
    params.addParamFloat("knotVector", 0.0f, PARAM_LIST, "The knots vector for the curve");
    params.addParamBool("boundary", true, PARAM_LIST, "Mark curve as island or hole");
}
