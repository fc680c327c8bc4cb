// What materials meet of the core besides the shading context: the volume a ray travels in,
// the surface properties a wrapper material publishes, and the stand-in's scripted traces and
// call records, through which tests see what a material asked of the core.
#pragma once

#include <cstdint>

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;

// A participating medium behind a surface.
class QuilVolume {
public:
    virtual ~QuilVolume() {}
    virtual float getIOR() { return 1.0f; }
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

// The answer a scripted trace gives.
struct TraceAnswer {
    Color color;
    Color alpha{1.0f, 1.0f, 1.0f};
    int hitKind = 0;
    double distance = 1e18;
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
