/*
 * Binds the scene's parameters to fields, prepares the state that root look-ups need and makes the
 * instances that carry the fur. frameBegin cuts oversized counts, reads the lists and arms one
 * context and one hit record per render thread; rootContext hands these out until frameEnd gives
 * the contexts back to the renderer. The two arrays share one length and one index, so they are
 * made and dropped together. newInstance may run before the first frameBegin and then finds the
 * mesh information on its own.
 */
#include "geometry/hair/plugin/GeomHair.h"

#include <cstdio>
#include <new>

#include "geometry/hair/ListReaders.h"
#include "geometry/hair/plugin/GeomHairInstance.h"
#include "geometry/hair/plugin/HairyMeshPrimitive.h"
#include "platform/os/DebugOutput.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;

GeomHairPlugin::GeomHairPlugin(QuilPluginDesc* desc) : QuilStaticGeomSource(desc) {
    // The names must match those the descriptor at the end of the file adds. faceList and areaList
    // are not bound here: frameBegin reads them into shared arrays.
    QuilParameterList* p = getParameterList();
    p->setParamCache("mesh", &mesh);
    p->setParamCache("length_base", &lengthBase);
    p->setParamCache("thickness_base", &thicknessBase);
    p->setParamCache("gravity_base", &gravityBase);
    p->setParamCache("gravity_vector", &gravityVector);
    p->setParamCache("dir_var", &dirVar);
    p->setParamCache("length_var", &lengthVar);
    p->setParamCache("thickness_var", &thicknessVar);
    p->setParamCache("gravity_var", &gravityVar);
    p->setParamCache("bend", &bend);
    p->setParamCache("taper", &taper);
    p->setParamCache("hair_sides", &hairSides);
    p->setParamCache("hair_knots", &hairKnots);
    p->setParamCache("distribution", &distribution);
    p->setParamCache("perFace", &perFace);
    p->setParamCache("perArea", &perArea);
    p->setParamCache("fixed_areas", &fixedAreas);
    p->setParamCache("flat_normals", &flatNormals);
    p->setParamCache("map_channel", &mapChannel);
    p->setParamCache("bend_direction_tex", &bendDirectionTex);
    p->setParamCache("initial_direction_tex", &initialDirectionTex);
    for (const FloatTextureField& t : floatTextureFields()) p->setParamCache(t.name, &(this->*t.field));
}

// Serves both the constructor, which binds the fields, and frameBegin, which nulls the unset ones,
// so a new float texture needs an entry here, a larger FloatTextureFields and a parameter in the
// descriptor.
const GeomHairPlugin::FloatTextureFields& GeomHairPlugin::floatTextureFields() {
    static const FloatTextureFields fields = {
        {"length_tex", &GeomHairPlugin::lengthTex},   {"thickness_tex", &GeomHairPlugin::thicknessTex},
        {"gravity_tex", &GeomHairPlugin::gravityTex}, {"bend_tex", &GeomHairPlugin::bendTex},
        {"density_tex", &GeomHairPlugin::densityTex},
    };
    return fields;
}

// Covers a plug-in destroyed without a frameEnd; after one, releaseContexts finds null arrays and
// does nothing.
GeomHairPlugin::~GeomHairPlugin() {
    releaseContexts();
    areaList.release();
    faceList.release();
}

PluginInterface* GeomHairPlugin::getInterface(InterfaceID id) {
    if (id == InterfaceIDs::StaticGeomSource) return static_cast<StaticGeomSourceInterface*>(this);
    return QuilStaticGeomSource::getInterface(id);
}

void GeomHairPlugin::lookUpMeshInfo() {
    meshInfo = static_cast<MeshInfoInterface*>(PluginBase::getInterface(mesh, InterfaceIDs::MeshInfo));
}

namespace {

// The ray root look-ups see: from the origin along +z, as far as 1e18.
void setRootRay(QuilContext& rc) { rc.setRay(TracePoint(), Vector(0.0f, 0.0f, 1.0f), 0, 0.0, 0.0, double(1e18f)); }

}  // namespace

namespace {

// There is no lower bound: a value at or below the limit, such as -5 against 256, passes unchanged
// and gives false.
bool capAt(int& value, int most) {
    if (value <= most) return false;
    value = most;
    return true;
}

}  // namespace

void GeomHairPlugin::capSizes() {
    const int knots = hairKnots, sides = hairSides, hairs = perFace;
    bool cut = capAt(hairKnots, kMaxHairKnots);
    // capAt stands before the || so that it runs even when cut is already true; the other way
    // round, cutting 300 knots would leave 300 sides uncut.
    cut = capAt(hairSides, kMaxHairSides) || cut;
    cut = capAt(perFace, kMaxHairsPerFace) || cut;
    // Only the message is limited to once per plug-in; the cutting is repeated at each frame
    // begin.
    if (!cut || sizesCutSaid) return;
    sizesCutSaid = true;
    char text[256];
    std::snprintf(text, sizeof text,
                  "GeomHair \"%s\": hair_knots %d, hair_sides %d, perFace %d cut to at most %d, %d and %d\n",
                  getPluginName() ? getPluginName() : "", knots, sides, hairs, kMaxHairKnots, kMaxHairSides,
                  kMaxHairsPerFace);
    os::debugOutput(text);
}

void GeomHairPlugin::frameBegin(QuilRenderer* r) {
    QuilPluginInterface::frameBegin(r);
    capSizes();
    lookUpMeshInfo();
    renderer = r;
    QuilFrameData* frame = r ? r->getFrameData() : nullptr;
    // With no renderer or no frame data the lists are read at time 0.
    const double time = frame ? frame->frameTime : 0.0;
    readIntArrayParam(faceList, getParameterList()->getParam("faceList"), time);
    readFloatArrayParam(areaList, getParameterList()->getParam("areaList"), time);
    // A float texture counts when the scene set it: a connected texture, or a plain number as
    // the core's constant texture. Unset, the binding would give the parameter's default (0):
    // the field is null instead, so that the neutral factor applies.
    for (const FloatTextureField& t : floatTextureFields())
        if (!getParameterList()->isParamSet(t.name)) this->*t.field = nullptr;

    // Comes before the new count is stored, because it walks the old arrays by the old count.
    releaseContexts();
    threadContextCount = r ? r->getNumRenderThreads() : 0;
    if (threadContextCount < 0) threadContextCount = 0;
    // The trailing () sets every slot to null, so releaseContexts and rootContext can tell a
    // context the renderer did not give.
    threadContexts = new QuilContext*[size_t(threadContextCount)]();
    threadRecords = new IntersectionData[size_t(threadContextCount)];
    for (int i = 0; i < threadContextCount; ++i) {
        QuilContext* rc = r->newShadeContext(i);
        threadContexts[i] = rc;
        if (!rc) continue;
        rc->clear();
        setRootRay(*rc);
        IntersectionData& record = threadRecords[i];
        // A fixed hit at distance 1 on the root ray, which is the point (0, 0, 1), so the context
        // has a result without a trace.
        record.distance = 1.0;
        record.normal = record.geomNormal = Vector(0.0f, 0.0f, 1.0f);
        rc->setRayResult(record, 1);
        rc->dPdx = rc->dPdy = Vector();
    }
}

void GeomHairPlugin::frameEnd(QuilRenderer*) { releaseContexts(); }

// Can be called repeatedly: the arrays become null, which ends the loop at once and makes delete[]
// a no-op. threadContextCount keeps its old value, so threadContexts, not the count, tells whether
// contexts exist.
void GeomHairPlugin::releaseContexts() {
    for (int i = 0; i < threadContextCount && threadContexts; ++i)
        if (renderer && threadContexts[i]) renderer->releaseShadeContext(threadContexts[i]);
    delete[] threadContexts;
    delete[] threadRecords;
    threadContexts = nullptr;
    threadRecords = nullptr;
}

// The caller has to set a hit on the context again, as clearing removes the one from frameBegin.
// When there are no contexts, record is left as it was, so the returned pointer must be tested
// before the record is used. With 8 contexts, indices 0 to 7 are taken as they are, and -1 or 8
// becomes 0.
QuilContext* GeomHairPlugin::rootContext(IntersectionData*& record) {
    if (!threadContexts || threadContextCount < 1) return nullptr;
    int index = renderer ? renderer->getCallingThreadIndex() : -1;
    // A thread the contexts do not cover uses the first one, as an unknown thread does.
    if (index < 0 || index >= threadContextCount) index = 0;
    QuilContext* rc = threadContexts[index];
    record = &threadRecords[index];
    // Re-armed for a new look-up: clearing drops the last hit and the ray, so the ray goes back.
    if (rc) {
        rc->clear();
        setRootRay(*rc);
    }
    return rc;
}

QuilStaticGeometry* GeomHairPlugin::newInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                                InstanceRegistrar* registrar, PluginBase* lightList,
                                                const TraceTransform& baseTransform, int nodeValue2,
                                                const char* userAttributes, int primaryVisible) {
    // Asked before the first frame begin: the mesh parameter and its interface are read here.
    if (!meshInfo) {
        // Reads the first object at time 0; a mesh already bound is kept.
        if (!mesh) {
            QuilPluginParameter* param = getParameterList()->getParam("mesh");
            mesh = param ? param->getObject(0, 0.0) : nullptr;
        }
        lookUpMeshInfo();
    }
    // GeomHairInstance hands plugin->mesh to its base class, so no instance is made before the
    // mesh has proved to offer its information.
    if (!meshInfo) return nullptr;
    try {
        // A thrown string or a failed allocation becomes a null result, which the caller sees like
        // a missing mesh; other exception types pass through.
        return new GeomHairInstance(this, material, bsdf, nodeValue1, registrar, lightList, baseTransform, nodeValue2,
                                    userAttributes, primaryVisible);
    } catch (const char*) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GeomHairPlugin::deleteInstance(QuilStaticGeometry* instance) { delete instance; }

// The base constructor gets the address of params before that member is constructed, so it can
// keep the pointer but not use the list; the body fills it afterwards. The defaults repeat the
// field initialisers in GeomHair.h, so change both together.
GeomHairPluginDesc::GeomHairPluginDesc()
    : UserPluginDesc<GeomHairPlugin>(2010011101, "GeomHair", &params, {InterfaceIDs::StaticGeomSource}) {
    params.addParam("mesh", TYPE_PLUGIN, PARAM_SINGLE, "The triangle mesh that will have hairs generated on it.");
    params.addParamFloat("length_base", 100.0f, PARAM_SINGLE, "The base hair length.");
    params.addParamFloat("thickness_base", 0.01f, PARAM_SINGLE, "The base hair thickness.");
    params.addParamFloat("gravity_base", 10.0f, PARAM_SINGLE, "The base gravity.");
    params.addParamVector("gravity_vector", Vector(0.0f, 1.0f, 0.0f), PARAM_SINGLE,
                          "The gravity force direction vector.");
    params.addParamFloat("dir_var", 0.0f, PARAM_SINGLE, "The direction variation.");
    params.addParamFloat("length_var", 0.0f, PARAM_SINGLE, "The hair length variation.");
    params.addParamFloat("thickness_var", 0.0f, PARAM_SINGLE, "The hair thickness variation.");
    params.addParamFloat("gravity_var", 0.0f, PARAM_SINGLE, "The gravity variation.");
    params.addParamFloat("bend", 0.0f, PARAM_SINGLE, "The amount of hair bending.");
    params.addParamFloat("taper", 0.0f, PARAM_SINGLE, "The amount of taper applied to hairs.");
    params.addParamInt("hair_sides", 3, PARAM_SINGLE, "Number of segments along the circumference of a single hair.");
    // Fewer than 2 knots grow no hair and more than 256 are cut; the default 8 gives a divisor of
    // 7 along the strand.
    params.addParamInt("hair_knots", 8, PARAM_SINGLE, "Number of segments along the length of a single hair.");
    params.addParamInt("faceList", 0, PARAM_LIST,
                       "A list of face indices that will have hair generated on them. If NULL all faces will have "
                       "hair on them.");
    params.addParamInt("fixed_areas", 0, PARAM_SINGLE,
                       "True if areaList should be used to determine the number of hairs when distribution is 'per "
                       "area'.");
    params.addParamFloat("areaList", 0.0f, PARAM_LIST,
                         "A list of triangle surface areas. An element here corresponds to an element in faceList, if "
                         "faceList is not NULL. ");
    params.addParamInt("distribution", 0, PARAM_SINGLE, "0 : per face; 1 : per area");
    params.addParamInt("perFace", 10, PARAM_SINGLE, "Number of hairs per face if distribution==0");
    params.addParamFloat("perArea", 10.0f, PARAM_SINGLE, "Number of hairs per unit area if distribution==1");
    params.addParamInt("flat_normals", 0, PARAM_SINGLE);
    params.addParamInt("map_channel", 0, PARAM_SINGLE, "Map channel to derive the uv space from.");
    params.addParamTexture("bend_direction_tex", AColor(0.0f, 0.0f, 0.0f, 1.0f), PARAM_SINGLE,
                           "A texture for the bend direction of hair strands.");
    params.addParamTexture("initial_direction_tex", AColor(0.0f, 0.0f, 0.0f, 1.0f), PARAM_SINGLE,
                           "A texture for the initial direction of hair strands.");
    params.addParamTextureFloat("length_tex", 0.0f, PARAM_SINGLE, "A texture for the length.");
    params.addParamTextureFloat("thickness_tex", 0.0f, PARAM_SINGLE, "A texture for the thickness.");
    params.addParamTextureFloat("gravity_tex", 0.0f, PARAM_SINGLE, "A texture for the gravity.");
    params.addParamTextureFloat("bend_tex", 0.0f, PARAM_SINGLE, "A texture for the bend.");
    params.addParamTextureFloat("density_tex", 0.0f, PARAM_SINGLE, "A texture for the density.");
}
