// What materials meet of the core besides the shading context: the volume a ray travels in and
// the volumetric interface that hands volumes out, the surface properties a wrapper material
// publishes, the GI engine, and the stand-in's scripted traces and call records, through which
// tests see what a material asked of the core.
#pragma once

#include <cstdint>

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class FragmentList;
class QuilContext;
class QuilSequenceData;
class QuilStaticGeometry;

// A participating medium (behind a surface, or filling the scene), which the core asks about
// the segments of rays that run through it. Its three operations in this order; the bodies
// here are those of an empty medium.
class QUIL_API QuilVolume {
public:
    virtual ~QuilVolume() {}
    // Shades the segment of the context's ray inside the medium (from rayOrigin to the hit,
    // hitDistance along the ray): leaves what the segment adds (colour, alpha) and passes
    // (transparency, alpha transparency) in the context's mtlResult. Returns non-zero when it
    // wrote them. Empty medium: colour and alpha black, both transparencies white; 1.
    virtual int sampleSegment(QuilContext& sc);
    // The medium's index of refraction at the context: 1.
    virtual float getIOR(QuilContext& sc) { return 1.0f; }
    // The largest share of light that a unit of the medium lets through (1: it absorbs
    // nothing), by which the core tells whether a segment needs shading: 1.
    virtual float getMaxTransmittance(QuilContext& sc) { return 1.0f; }
};

// The interface of a volumetric plug-in ("EXT_VOLUMETRIC", 64-bit ID 0x2005072410). The
// interface is itself the plug-in's own volume (its second base), which is what materials,
// the settings and the fog take as "the volume the plug-in carries". newVolume hands the core
// a volume for the surfaces of one owner (the geometry whose hits the volume may ask for
// shade instance and shade data; null: no owner), given back with deleteVolume. Defaults: the
// plug-in's own volume, and nothing to give back.
class QUIL_API VolumetricInterface : public PluginInterface, public QuilVolume {
public:
    static constexpr InterfaceID ID = 0x2005072410ULL;
    InterfaceID getInterfaceID() const override { return ID; }
    const char* getInterfaceName() const override { return "EXT_VOLUMETRIC"; }

    virtual QuilVolume* newVolume(QuilStaticGeometry* owner) { return this; }
    virtual void deleteVolume(QuilVolume* volume) {}

    // The volume the plug-in carries next to this interface, or null when plugin is null or
    // has no volumetric interface.
    static QuilVolume* volumeOf(PluginBase* plugin);
};

// The core's GI engine as materials reach it through the sequence data (the stand-in's own
// record ID; absent: no GI). It computes the irradiance a spawned context sees with a number
// of samples, under a key that names the caller's integration (the refraction layer uses
// refractionKey, or refractionDispersionKey with dispersion) and with the caller's cache
// object (the engine's own record; null: none).
class QUIL_API QuilGIEngine : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2026121305;  // the stand-in core's own record ID
    static constexpr int refractionKey = 0x989543;
    static constexpr int refractionDispersionKey = 0x989543A;

    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }
    virtual Color getIrradiance(QuilContext& spawned, int numSamples, int key, void* cache) = 0;

    static QuilGIEngine* find(QuilSequenceData* sequence);
};

// Surface properties a wrapper material puts on the context (no interface name). Readers rely
// on the order of the first fields: the third is the generate-caustics amount, the sixth the
// matte flag.
class DefaultQuilSurfaceProperties : public PluginInterface {
public:
    static constexpr InterfaceID ID = 0xFFFF0003;
    InterfaceID getInterfaceID() const override { return ID; }

    float generateGI = 1.0f;
    float receiveGI = 1.0f;
    float generateCaustics = 1.0f;
    float receiveCaustics = 1.0f;
    float alphaContribution = 1.0f;
    int matteSurface = 0;
};

// The answer a scripted trace gives. A traced spawned context keeps all four colours in its
// mtlResult (colour, alpha, transparency, alpha transparency).
struct TraceAnswer {
    Color color;
    Color alpha{1.0f, 1.0f, 1.0f};
    int hitKind = 0;
    double distance = 1e18;
    uint32_t hitID = 0;  // hit identifier of what the ray met (0: nothing), into hitInfo.hitID
    // A hit (hitID not 0) also sets the traced context up there: the hit point at distance
    // along the ray (shadePoint, shadePointF), backSide, and, when normal is not zero, the
    // shading, geometric and smooth normals.
    int backSide = 0;
    Vector normal;
    // What a shaded hit lets through (QuilContext::shadeHit) and whether the ray goes on.
    Color transparency;
    Color alphaTransparency;
    int continueRay = 1;
    // The render-channel values the traced point's shading left (null: none): a traced
    // context that has no fragment list of its own takes this one, as the core hands the
    // fragments of a shaded hit back with its result.
    FragmentList* fragments = nullptr;
};

// Answers traced rays in place of a scene. Called on render threads: an implementation that
// several threads share must be safe for that.
class TraceScript {
public:
    virtual ~TraceScript() {}
    virtual TraceAnswer trace(const QuilContext& ray) = 0;
};

// One traced spawned context as the recorder sees it.
struct SpawnRecord {
    int kind = 0;
    Color weight;
    int flags = 0;
    Vector direction;
    uint32_t skipTag = 0xFFFFFFFFu;
    double start = 0.0, end = 0.0;
};

// Sees what a material asked of the core. Each context names its own (null: nothing recorded);
// the calls come on the context's render thread.
class MaterialRecorder {
public:
    virtual ~MaterialRecorder() {}
    virtual void traced(const SpawnRecord& spawn) {}
    virtual void integrated(int count, int streamID) {}
};

}  // namespace QUtils
