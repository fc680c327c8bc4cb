/*
 * Serves explicitly listed hair strands to the renderer. The descriptor declares the parameters;
 * frameBegin builds the cross-section tables, and getKeyframe then reads the strand lists once per
 * distinct time and keeps them until frameEnd. The plug-in owns both the keyframes and the tables,
 * so references to either end with the frame. newInstance hands the plug-in itself to each
 * instance, which gives the instance access to this shared state.
 */
#include "geometry/hair/plugin/GeomMayaHair.h"

#include <cmath>
#include <new>

#include "geometry/hair/plugin/MayaHairInstance.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;

namespace {

constexpr double sameKeyframeTime = 1e-8;

}  // namespace

GeomMayaHairPlugin::GeomMayaHairPlugin(QuilPluginDesc* desc) : QuilStaticGeomSource(desc) {
    getParameterList()->setParamCache("opacity", &opacity);
}

// Repeats the clean-up of frameEnd for a plug-in destroyed in mid-frame. After a normal frameEnd
// both calls find an empty table and null pointers and do nothing.
GeomMayaHairPlugin::~GeomMayaHairPlugin() {
    dropKeyframes();
    freeSideTables();
}

PluginInterface* GeomMayaHairPlugin::getInterface(InterfaceID id) {
    // The cast selects the right base subobject before the pointer is narrowed to PluginInterface;
    // other ids go to the base class.
    if (id == InterfaceIDs::StaticGeomSource) return static_cast<StaticGeomSourceInterface*>(this);
    return QuilStaticGeomSource::getInterface(id);
}

void GeomMayaHairPlugin::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    // The log stays null without a renderer or sequence data, so getKeyframe tests it before it
    // warns.
    log = renderer && renderer->getSequenceData() ? renderer->getSequenceData()->progress : nullptr;
    // Tables left from an earlier frame are released first, as the pointers are overwritten just
    // below.
    freeSideTables();
    sideTables.numSides = 4;
    sideTables.cosines = new float[4];
    sideTables.sines = new float[4];
    for (int i = 0; i < 4; ++i) {
        // Quarter turns: the four samples are about (1, 0), (0, 1), (-1, 0) and (0, -1).
        const float angle = float(i) * 1.5707964f;
        sideTables.cosines[i] = std::cos(angle);
        sideTables.sines[i] = std::sin(angle);
    }
}

void GeomMayaHairPlugin::frameEnd(QuilRenderer*) {
    dropKeyframes();
    freeSideTables();
}

void GeomMayaHairPlugin::freeSideTables() {
    delete[] sideTables.cosines;
    delete[] sideTables.sines;
    // Nulling the pointers lets this run repeatedly, since delete[] on null does nothing.
    sideTables.cosines = nullptr;
    sideTables.sines = nullptr;
}

void GeomMayaHairPlugin::dropKeyframes() {
    // The table holds owning raw pointers, so the keyframes must be deleted before its memory
    // goes.
    for (int i = 0; i < keyframes.count(); ++i) delete keyframes[i];
    keyframes.freeMem();
}

MayaHairKeyframe& GeomMayaHairPlugin::getKeyframe(double time) {
    for (int i = 0; i < keyframes.count(); ++i)
        if (std::fabs(time - keyframes[i]->time) < sameKeyframeTime) return *keyframes[i];
    MayaHairKeyframe* keyframe = new MayaHairKeyframe;
    try {
        readMayaHairKeyframe(*keyframe, getParameterList(), time);
        // Despite its name, opacityColor receives the transparency: an opacity of 0.25 is stored
        // as a grey of 0.75.
        const float transparent = 1.0f - opacity;
        keyframe->opacityColor = Color(transparent, transparent, transparent);
        // makeConsistent stands first in the condition so that the lists are repaired even when
        // there is no log to warn.
        if (makeConsistent(*keyframe) && log)
            log->warning("GeomMayaHair \"%s\": the hair lists do not agree in length; strands that run past "
                         "hair_vertices or have a negative vertex count are left out, missing widths are 0 and "
                         "missing colours take their defaults",
                         getPluginName());
        // Appended last, so a later search cannot find a half-read keyframe. From here the table
        // owns it; if anything up to and including the append throws, the handler below deletes
        // it.
        keyframes.append(keyframe);
    } catch (...) {
        delete keyframe;
        throw;
    }
    return *keyframe;
}

QuilStaticGeometry* GeomMayaHairPlugin::newInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                                    InstanceRegistrar* registrar, PluginBase* lightList,
                                                    const TraceTransform& baseTransform, int nodeValue2,
                                                    const char* userAttributes, int primaryVisible) {
    // A thrown message string or a failed allocation becomes a null result here; other exception
    // types pass through to the caller.
    try {
        return new MayaHairInstance(this, material, bsdf, nodeValue1, registrar, lightList, baseTransform,
                                    nodeValue2, userAttributes, primaryVisible);
    } catch (const char*) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GeomMayaHairPlugin::deleteInstance(QuilStaticGeometry* instance) { delete instance; }

GeomMayaHairPluginDesc::GeomMayaHairPluginDesc()
    : UserPluginDesc<GeomMayaHairPlugin>(2010021001, "GeomMayaHair", &params, {InterfaceIDs::StaticGeomSource}) {
    // The entries are added in the constructor body because params is a member and is constructed
    // only after the base class that receives its address.
    params.addParamInt("num_hair_vertices", 0, PARAM_LIST,
                "A list of the number of hair vertices, one for each hair strand.");
    params.addParamVector("hair_vertices", Vector(0.0f, 0.0f, 0.0f), PARAM_LIST,
                   "A list with the positions of the hair vertices in object space. The number of elements should "
                   "be equal to the sum of the elements of the num_hair_vertices parameter.");
    params.addParamFloat("widths", 0.0f, PARAM_LIST,
                  "The width of the hair strands at each vertex.Should have the same number of elements as "
                  "hair_vertices.");
    params.addParamColor("colors", Color(1.0f, 1.0f, 1.0f), PARAM_LIST,
                  "Color values for each hair vertex.Should have the same number of elements as hair_vertices.");
    params.addParamColor("incandescence", Color(0.0f, 0.0f, 0.0f), PARAM_LIST,
                  "Incandescence values for each hair vertex.Should have the same number of elements as "
                  "hair_vertices.");
    params.addParamColor("transparency", Color(0.0f, 0.0f, 0.0f), PARAM_LIST,
                  "Transparency values for each hair vertex.Should have the same number of elements as "
                  "hair_vertices.");
    params.addParamFloat("opacity", 1.0f, PARAM_SINGLE,
                  "The Maya hair shader does not allow for different transparency on each hair vertex. Instead it "
                  "uses a single opacity parameter for all of them.");
}

