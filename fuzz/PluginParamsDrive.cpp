/*
 * Calls a plug-in's interfaces the way a renderer would at a hit and passes the numbers they
 * return to expectFinite. One QuilContext, borrowed from the renderer, travels through the shading
 * drivers: placeContext sets up a hit in it, a driver lets the plug-in work on it, and
 * expectFiniteResult reads the mtlResult left behind. Because that result is shared, the context
 * is placed again before a driver whose result is read from it. A driver returns quietly when the
 * plug-in does not answer its interface, so one sequence serves every class. Objects a driver
 * obtains from the plug-in are given back to the interface that made them.
 */
#include "PluginParamsDrive.h"

#include <string>

#include "PluginParamsCheck.h"
#include "framework/light/LightInterfaces.h"
#include "qutils/IntersectionData.h"
#include "qutils/MaterialServices.h"
#include "qutils/QuilCamera.h"
#include "qutils/RenderChannels.h"
#include "qutils/Samplers.h"
#include "qutils/StaticGeometry.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;

namespace plugin_params {

namespace {

// The cast is unchecked: the caller must pair Interface with the ID that stands for it. Callers
// test the result for null, which they take as the plug-in not answering that ID.
template <class Interface>
Interface* interfaceOf(Plugin* plugin, InterfaceID id) {
    return static_cast<Interface*>(PluginBase::getInterface(plugin, id));
}

// A BRDF that passes the light through.
struct PassBrdf : BRDFSampler {
    // Returns the very colour it was handed and leaves both references unchanged, so what a light
    // adds to its result is not altered here.
    Color eval(const QuilContext&, const Vector&, Color& shaded, Color&, float, int) override { return shaded; }
    void multiplyLight(float) override {}
};

// Checks what the render channels are given.
struct CheckingWriter : ChannelWriter {
    void writeColor(int, const Color& value) override { expectFinite("render-channel colour", value); }
    void writeFloats(int, const float* values, int count) override {
        for (int i = 0; i < count; ++i) expectFinite("render-channel value", double(values[i]));
    }
};

// Registers every geometry object under one handle.
struct Registrar : InstanceRegistrar {
    // One handle for all is enough because driveGeometry has a single instance alive at a time.
    uintptr_t registerInstance(QuilStaticGeometry*) override { return 1; }
    int unregisterInstance(QuilStaticGeometry*, uintptr_t) override { return 1; }
};

// The shading points: straight on, grazing, behind, far, at the origin.
void placeContext(QuilContext& sc, int which, ChannelWriter* writer) {
    // The two tables are read in pairs by the same index, so which must be 0 to 4 and an added
    // point needs its normal as well as a higher loop bound in driveInterfaces.
    static const Vector points[] = {Vector(0.3f, 0.2f, 0.1f), Vector(5.0f, -2.0f, 0.0f), Vector(0.0f, 0.0f, -3.0f),
                                    Vector(1e6f, 1e6f, 1e6f), Vector(0.0f, 0.0f, 0.0f)};
    static const Vector normals[] = {Vector(0.0f, 0.0f, 1.0f), Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, -1.0f),
                                     Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)};
    // Clears what the last interface wrote, so that a value checked later comes from the call just
    // made.
    sc.mtlResult = QuilContext::MaterialResult();
    sc.hitKind = 1;
    sc.shadePointF = points[which];
    sc.shadePoint = TracePoint(points[which]);
    sc.smoothNormal = sc.geomNormal = sc.bumpedNormal = normals[which];
    // The ray runs against the normal from two units out, which agrees with the hit distance of 2.
    // For which = 1 the point (5, -2, 0) with normal (1, 0, 0) gives the origin (7, -2, 0) and the
    // direction (-1, 0, 0).
    sc.rayDir = -normals[which];
    sc.rayOrigin = TracePoint(points[which] + normals[which] * 2.0f);
    sc.hitDistance = 2.0;
    sc.channelWriter = writer;
}

void expectFiniteResult(const char* what, const QuilContext& sc) {
    expectFinite(what, sc.mtlResult.color);
    expectFinite(what, sc.mtlResult.alpha);
    expectFinite(what, sc.mtlResult.transparency);
    expectFinite(what, sc.mtlResult.alphaTransparency);
}

// The number checked for an answer: a float as a double, anything else as it is.
inline double checked(float value) { return value; }
// For a float both overloads match equally well and the plain function wins over the template.
// Here the reference may be bound to a temporary, which lives until the end of the full
// expression, so use the result within the same call and do not store it.
template <class Value>
const Value& checked(const Value& value) {
    return value;
}

// A texture's value, bump vector and bounds, named after its kind of result.
template <class Texture, class Value>
void driveTexture(const std::string& kind, Texture* texture, QuilContext& sc, Value (Texture::*value)(QuilContext&),
                  void (Texture::*bounds)(Value&, Value&)) {
    // Null is expected here: a UVW generator shares the colour textures' ID and is no colour
    // texture.
    if (!texture) return;
    expectFinite(kind.c_str(), checked((texture->*value)(sc)));
    expectFinite((kind + " bump").c_str(), texture->getTexBumpVector(sc));
    // Value() makes a float start at 0, so a float texture that leaves its bounds unwritten is not
    // judged on an indeterminate number.
    Value min = Value(), max = Value();
    (texture->*bounds)(min, max);
    expectFinite((kind + " bounds' least").c_str(), checked(min));
    expectFinite((kind + " bounds' most").c_str(), checked(max));
}

void driveUVWGen(UVWGenInterface* generator, QuilContext& sc) {
    if (!generator) return;
    // The flag is handed over because the calls take it, but it is not consulted: the results are
    // checked whatever the generator says of their validity.
    bool valid = false;
    expectFinite("uvw", generator->getUVW(sc, &valid));
    expectFinite("uvw footprint", generator->getUVWDerivBox(sc, &valid));
    expectFinite("uvw transform", generator->getUVWTransform(sc, &valid));
}

// One interface, by the ID it answers itself: the texture kinds have IDs of their own, but for
// the colour textures' ID, which UVW generators share, whose name tells.
void driveTextureInterface(PluginInterface* iface, QuilContext& sc) {
    if (!iface) return;
    switch (iface->getInterfaceID()) {
        case TextureInterfaceIDs::Texture:
            // Both conversions are tried under the shared ID, and each driver returns at once on
            // null, so the one that does not fit costs nothing.
            driveTexture("colour", asColorTexture(iface), sc, &TextureInterface::getTexColor,
                         &TextureInterface::getTexColorBounds);
            driveUVWGen(asUVWGen(iface), sc);
            break;
        case TextureInterfaceIDs::TextureFloat:
            driveTexture("float", static_cast<TextureFloatInterface*>(iface), sc, &TextureFloatInterface::getTexFloat,
                         &TextureFloatInterface::getTexFloatBounds);
            break;
        // An int cannot be NaN or infinite, so the call is made for its side effects and faults
        // alone and the value is dropped.
        case TextureInterfaceIDs::TextureInt: static_cast<TextureIntInterface*>(iface)->getTexInt(sc); break;
        case TextureInterfaceIDs::TextureVector:
            driveTexture("vector", static_cast<TextureVectorInterface*>(iface), sc, &TextureVectorInterface::getTexVector,
                         &TextureVectorInterface::getTexVectorBounds);
            break;
        case TextureInterfaceIDs::TextureMatrix:
            expectFinite("matrix", static_cast<TextureMatrixInterface*>(iface)->getTexMatrix(sc));
            break;
        case TextureInterfaceIDs::TextureTransform:
            expectFinite("transform", static_cast<TextureTransformInterface*>(iface)->getTexTransform(sc));
            break;
        default: break;
    }
}

void driveTextures(Plugin* plugin, QuilContext& sc) {
    static const InterfaceID kinds[] = {TextureInterfaceIDs::Texture,       TextureInterfaceIDs::TextureFloat,
                                        TextureInterfaceIDs::TextureInt,    TextureInterfaceIDs::TextureVector,
                                        TextureInterfaceIDs::TextureMatrix, TextureInterfaceIDs::TextureTransform};
    for (InterfaceID kind : kinds) {
        PluginInterface* iface = PluginBase::getInterface(plugin, kind);
        // A plug-in may answer one kind's ID with an interface that reports another ID. Such an
        // answer is skipped, since driveTextureInterface casts by the reported ID and would
        // otherwise drive it under the wrong kind.
        if (iface && iface->getInterfaceID() == kind) driveTextureInterface(iface, sc);
    }
}

// Every output parameter's interface, named in what the checks report.
void driveOutputs(Plugin* plugin, QuilContext& sc) {
    QuilPluginInterface* qp = getQuilPluginInterface(plugin);
    const QuilParameterList* list = qp ? qp->getParameterList() : nullptr;
    const QuilParameterListDesc* desc = list ? list->getDesc() : nullptr;
    if (!desc) return;
    for (int i = 0; i < desc->getNumParams(); ++i) {
        const QuilParamDesc* param = desc->getParamDesc(i);
        // Relies on the order of the type constants: those from TYPE_OUTPUT_TEXTURE upwards are
        // taken as outputs, and the fuzz target uses the same test to avoid setting them.
        if (param->getType() < TYPE_OUTPUT_TEXTURE) continue;
        setCurrentOutput(param->getName());
        driveTextureInterface(list->getOutputInterface(param->getName()), sc);
    }
    // Without this, later checks of the plug-in's own interfaces would be reported under the last
    // output's name.
    setCurrentOutput(nullptr);
}

void driveLight(Plugin* plugin, QuilContext& sc) {
    auto* light = interfaceOf<LightInterface>(plugin, LightInterfaceIDs::Light);
    if (!light) return;
    PassBrdf brdf;
    Color result;
    light->getLightAt(result, sc, brdf, 0);
    expectFinite("light", result);
}

// The BRDF of one side as lights and the core's tracing use it.
void driveBRDF(BRDFSampler& brdf, QuilContext& sc) {
    // All are of unit length, for instance 0.48² + 0.6² + 0.64² = 1. They are fixed and not turned
    // to the normal, so the same five fall above, along or below the surface depending on the
    // shading point.
    static const Vector directions[] = {Vector(0.0f, 0.0f, 1.0f), Vector(0.6f, 0.0f, 0.8f), Vector(1.0f, 0.0f, 0.0f),
                                        Vector(0.0f, 0.0f, -1.0f), Vector(0.48f, -0.6f, -0.64f)};
    for (const Vector& dir : directions) {
        // Made anew for each direction because eval takes both by reference and may change them;
        // one direction's leftovers would otherwise feed the next.
        Color light(1.0f, 1.0f, 1.0f), raw(1.0f, 1.0f, 1.0f);
        expectFinite("BRDF eval", brdf.eval(sc, dir, light, raw, 2.0f, 3));
        expectFinite("BRDF eval light left", light);
        expectFinite("BRDF eval raw light left", raw);
    }
    Color light(1.0f, 1.0f, 1.0f);
    expectFinite("BRDF light multiplier", brdf.getLightMult(light));
    expectFinite("BRDF diffuse colour", brdf.getDiffuseColor(light));
    expectFinite("BRDF diffuse normal", brdf.getDiffuseNormal(sc));
    // The scaling and the end of the light come after the evaluations, and the queries below then
    // see the sampler in that later state.
    brdf.multiplyLight(0.5f);
    brdf.lightFinished(0);
    expectFinite("BRDF transparency", brdf.getTransparency(sc));
    expectFinite("BRDF alpha", brdf.getAlphaContribution(sc, Color(1.0f, 1.0f, 1.0f)));
    expectFinite("BRDF self-illumination", brdf.getSelfIllumination(sc));
    // The second side would otherwise start from the first side's traced result.
    sc.mtlResult = QuilContext::MaterialResult();
    brdf.traceForward(sc, 1);
    expectFiniteResult("BRDF traced result", sc);
}

void driveBSDF(Plugin* plugin, QuilContext& sc) {
    auto* bsdf = interfaceOf<BSDFInterface>(plugin, InterfaceIDs::BSDF);
    if (!bsdf) return;
    BSDFSampler* sampler = bsdf->newBSDF(sc, 0);
    if (!sampler) return;
    // A side without a BRDF gives null and is passed over; the BRDFs are not deleted here, only
    // the sampler they came from.
    for (int side = 0; side < 2; ++side)
        if (BRDFSampler* brdf = sampler->getBRDF(side)) driveBRDF(*brdf, sc);
    expectFinite("BSDF transparency", sampler->getBSDFTransparency(sc));
    // Must stay last, after the final use of the sampler and its BRDFs, and go to the same
    // interface that created it.
    bsdf->deleteBSDF(sc, sampler);
}

void driveMaterial(Plugin* plugin, QuilContext& sc) {
    auto* material = interfaceOf<MaterialInterface>(plugin, InterfaceIDs::Material);
    if (!material) return;
    // The answer is left in sc.mtlResult, so the caller has to place the context just before this.
    material->shade(sc);
    expectFiniteResult("material result", sc);
}

// The segment from the ray's origin to the shading point.
void driveVolume(Plugin* plugin, QuilContext& sc) {
    auto* volumetric = interfaceOf<VolumetricInterface>(plugin, VolumetricInterface::ID);
    if (!volumetric) return;
    QuilVolume* volume = volumetric->newVolume(nullptr);
    if (!volume) return;
    volume->sampleSegment(sc);
    expectFiniteResult("volume segment", sc);
    expectFinite("volume IOR", double(volume->getIOR(sc)));
    expectFinite("volume transmittance", double(volume->getMaxTransmittance(sc)));
    volumetric->deleteVolume(volume);
}

// One ray along z through the scene the frame compiled.
void traceOneRay(StandInRenderer& renderer, QuilContext& sc) {
    sc.setRay(TracePoint(0.3, 0.2, -100.0), Vector(0.0f, 0.0f, 1.0f), Vector(0.0f, 0.0f, 200.0f), 0.0, 1.0);
    IntersectionData hit;
    // A miss is a normal outcome, and the hit is then not read.
    if (!renderer.intersect(sc, hit)) return;
    expectFinite("hit distance", hit.distance);
    expectFinite("hit point", hit.point);
    expectFinite("hit normal", hit.normal);
    expectFinite("hit geometric normal", hit.geomNormal);
}

void driveGeometry(Plugin* plugin, StandInRenderer& renderer, QuilContext& sc) {
    if (auto* generator = interfaceOf<GeomGenInterface>(plugin, InterfaceIDs::GeomGen)) {
        generator->compileGeometry(&renderer);
        traceOneRay(renderer, sc);
        // Cleared before the static source below is compiled, so that its ray does not meet this
        // geometry too.
        generator->clearGeometry(&renderer);
    }
    auto* source = interfaceOf<StaticGeomSourceInterface>(plugin, InterfaceIDs::StaticGeomSource);
    if (!source) return;
    Registrar registrar;
    const TraceTransform identity(1);
    QuilStaticGeometry* geometry =
        source->newInstance(nullptr, nullptr, 0, &registrar, nullptr, identity, 0, nullptr, 1);
    if (!geometry) return;
    // The time and the transform are passed by address with a count of 1. Both are locals of the
    // whole function and so outlast the compile, clear and delete calls.
    const double time = 0.0;
    geometry->compileGeometry(&renderer, &identity, &time, 1);
    traceOneRay(renderer, sc);
    // The geometry leaves the renderer before the instance behind it is deleted.
    geometry->clearGeometry(&renderer);
    source->deleteInstance(geometry);
}

// The camera sampler a camera or settings plug-in installed: rays one by one and as a packet.
void driveCamera(QuilCamera* camera) {
    // The last position lies outside any image on its negative x.
    static const double positions[][2] = {{0.5, 0.5}, {320.5, 240.5}, {-3.0, 7000.0}};
    CameraRayPacket packet;
    for (const auto& p : positions) {
        CameraRay ray;
        Color colour(1.0f, 1.0f, 1.0f);
        if (camera->generateRay(p[0], p[1], 0.5, 0.25f, 0.75f, ray, &colour)) {
            expectFinite("camera ray origin", ray.origin);
            expectFinite("camera ray direction", ray.dir);
            expectFinite("camera ray colour", colour);
        }
        // The slot is filled even when the single ray was refused, so the packet holds all three
        // positions with the same time and lens values as the single calls.
        const int i = packet.count++;
        packet.times[i] = 0.5f;
        packet.imageX[i] = p[0];
        packet.imageY[i] = p[1];
        packet.lensU[i] = 0.25f;
        packet.lensV[i] = 0.75f;
        packet.color[i][0] = packet.color[i][1] = packet.color[i][2] = 1.0f;
    }
    // On false the packet's output arrays are not read, as they may not have been filled.
    if (!camera->generateRays(packet)) return;
    for (int i = 0; i < packet.count; ++i) {
        expectFinite("camera packet origin", Vector(packet.origin[i][0], packet.origin[i][1], packet.origin[i][2]));
        expectFinite("camera packet direction", Vector(packet.dir[i][0], packet.dir[i][1], packet.dir[i][2]));
        expectFinite("camera packet colour", Color(packet.color[i][0], packet.color[i][1], packet.color[i][2]));
    }
}

}  // namespace

void driveInterfaces(SceneHost& host, Plugin* plugin) {
    StandInRenderer& renderer = host.getRenderer();
    // Set before the context is fetched, so that the calling thread and the context both go by
    // index 0.
    StandInRenderer::setCallingThreadIndex(0);
    QuilContext* sc = renderer.getShadeContext(0);
    if (!sc) return;
    CheckingWriter writer;
    // The bound is the length of placeContext's tables.
    for (int which = 0; which < 5; ++which) {
        placeContext(*sc, which, &writer);
        driveTextures(plugin, *sc);
        driveOutputs(plugin, *sc);
        driveLight(plugin, *sc);
        // The drivers above share one placement because their answers are returned directly; from
        // here on results are read out of the context, which needs a clean one each time.
        placeContext(*sc, which, &writer);
        driveBSDF(plugin, *sc);
        placeContext(*sc, which, &writer);
        driveMaterial(plugin, *sc);
        placeContext(*sc, which, &writer);
        driveVolume(plugin, *sc);
        if (QuilIntersectionShader* chain = renderer.sequence.intersectionShader) {
            placeContext(*sc, which, &writer);
            chain->shade(*sc);
            expectFiniteResult("per-hit shader chain", *sc);
        }
    }
    placeContext(*sc, 0, &writer);
    driveGeometry(plugin, renderer, *sc);
    if (renderer.sequence.cameraSampler) driveCamera(renderer.sequence.cameraSampler);
    // The writer is a local and the context belongs to the renderer, so the pointer must not stay
    // behind for the end of the frame.
    sc->channelWriter = nullptr;
}

}  // namespace plugin_params
