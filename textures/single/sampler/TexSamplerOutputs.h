// The output objects of TexSampler: each reads one quantity of the shading context (or of the
// frame and sequence data it reaches) and returns it in world, object or camera space. They
// keep no state, except the clip-plane outputs, which share the plug-in's ClipPlaneCache.
#pragma once

#include <atomic>

#include "framework/plugin/WarnOnce.h"
#include "platform/os/CriticalSection.h"
#include "qutils/TextureInterfaces.h"

namespace samplerinfo {

// The automatic clipping distances of the current frame, computed once per frame by the first
// thread that asks. The computed flag is read without the lock (acquire) and set under it
// (release), after the distances are stored. Until render begin attaches the cache, the
// distances are computed on every call, and reported marks the frame's message as written.
struct ClipPlaneCache {
    QUtils::os::CriticalSection lock{2000};
    float nearDist = 0.0f;
    float farDist = 0.0f;
    std::atomic<int> computed{0};
    std::atomic<int> attached{0};
    QUtils::WarnOnce reported;
};

// Vector outputs: bounds the same value in every component; no bump vector.
class SamplerVectorTex : public QUtils::TextureVectorInterface {
public:
    explicit SamplerVectorTex(float bound) : bound(bound) {}
    PluginBase* getPlugin() override { return nullptr; }
    void getTexVectorBounds(QUtils::Vector& min, QUtils::Vector& max) override {
        min = QUtils::Vector(-bound, -bound, -bound);
        max = QUtils::Vector(bound, bound, bound);
    }

private:
    float bound;
};

class SamplerFloatTex : public QUtils::TextureFloatInterface {
public:
    SamplerFloatTex(float lo, float hi) : lo(lo), hi(hi) {}
    PluginBase* getPlugin() override { return nullptr; }
    void getTexFloatBounds(float& min, float& max) override {
        min = lo;
        max = hi;
    }

private:
    float lo, hi;
};

constexpr float unbounded = 1e18f;

#define SAMPLERINFO_VECTOR_OUTPUT(Name, bound)                               \
    class Name : public SamplerVectorTex {                                   \
    public:                                                                  \
        Name() : SamplerVectorTex(bound) {}                                  \
        QUtils::Vector getTexVector(QUtils::QuilContext& rc) override;       \
    };
#define SAMPLERINFO_FLOAT_OUTPUT(Name, lo, hi)                               \
    class Name : public SamplerFloatTex {                                    \
    public:                                                                  \
        Name() : SamplerFloatTex(lo, hi) {}                                  \
        float getTexFloat(QUtils::QuilContext& rc) override;                 \
    };

SAMPLERINFO_VECTOR_OUTPUT(PointTex, unbounded)
SAMPLERINFO_VECTOR_OUTPUT(PointObjectTex, unbounded)
SAMPLERINFO_VECTOR_OUTPUT(PointCameraTex, unbounded)
SAMPLERINFO_VECTOR_OUTPUT(NormalTex, 1.0f)
SAMPLERINFO_VECTOR_OUTPUT(NormalObjTex, 1.0f)
SAMPLERINFO_VECTOR_OUTPUT(NormalCameraTex, 1.0f)
SAMPLERINFO_VECTOR_OUTPUT(GNormalTex, 1.0f)
SAMPLERINFO_VECTOR_OUTPUT(ViewTex, 1.0f)
SAMPLERINFO_VECTOR_OUTPUT(UVCoordTex, unbounded)
SAMPLERINFO_VECTOR_OUTPUT(RayDirectionTex, 1.0f)
SAMPLERINFO_VECTOR_OUTPUT(PixelCenterTex, unbounded)
SAMPLERINFO_FLOAT_OUTPUT(FrameTimeTex, -unbounded, unbounded)
SAMPLERINFO_FLOAT_OUTPUT(RayTimeTex, 0.0f, 1.0f)
SAMPLERINFO_FLOAT_OUTPUT(FacingRatioTex, -1.0f, 1.0f)
SAMPLERINFO_FLOAT_OUTPUT(FlippedNormalTex, 0.0f, 1.0f)

#undef SAMPLERINFO_VECTOR_OUTPUT
#undef SAMPLERINFO_FLOAT_OUTPUT

// The U (axis 0) or V (axis 1) direction of map channel 0 at the hit, in camera space.
class TangentCameraTex : public SamplerVectorTex {
public:
    explicit TangentCameraTex(int axis) : SamplerVectorTex(1.0f), axis(axis) {}
    QUtils::Vector getTexVector(QUtils::QuilContext& rc) override;

private:
    int axis;
};

class CamToWorldTex : public QUtils::TextureTransformInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    QUtils::Transform getTexTransform(QUtils::QuilContext& rc) override;
};

class MtlIDTex : public QUtils::TextureIntInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    int getTexInt(QUtils::QuilContext& rc) override;
};

// The near or the far automatic clipping distance.
class ClipPlaneTex : public SamplerFloatTex {
public:
    ClipPlaneTex(ClipPlaneCache& cache, bool far) : SamplerFloatTex(0.0f, 1e9f), cache(cache), far(far) {}
    float getTexFloat(QUtils::QuilContext& rc) override;

private:
    ClipPlaneCache& cache;
    bool far;
};

class CameraNearClipPlaneTex : public ClipPlaneTex {
public:
    explicit CameraNearClipPlaneTex(ClipPlaneCache& cache) : ClipPlaneTex(cache, false) {}
};
class CameraFarClipPlaneTex : public ClipPlaneTex {
public:
    explicit CameraFarClipPlaneTex(ClipPlaneCache& cache) : ClipPlaneTex(cache, true) {}
};

}  // namespace samplerinfo
