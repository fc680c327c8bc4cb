// BRDFSimbiont: a material whose look comes from a DarkTree material file. At frame begin it
// readies the DarkTree engine (once per process), creates an engine instance for the frame and
// loads the file into it; at every hit it asks the engine for the channels it needs and builds
// a layered BSDF from them under one bumped normal. A file that does not load as a material
// shades opaque red.
#pragma once

#include <cstdint>

#include "framework/plugin/ObjectPool.h"
#include "framework/plugin/ShadeCache.h"
#include "materials/brdfs/common/ReflectiveParams.h"
#include "materials/brdfs/darktree/MyBSDF.h"
#include "materials/main/core/QuilBSDF.h"
#include "platform/dte_wrapper/DarkTreeEngine.h"

namespace QUtils {

class UVWGenInterface;
class TextureIntInterface;
class TextureFloatInterface;
class TextureInterface;

// What a thread remembers of the last shading of a ray at one depth: the bump and opacity
// channels that shadow rays would otherwise ask the engine for again.
struct DarkTreeHitCacheEntry {
    uint32_t stamp = 0;  // the ray serial that filled it; 0 empty
    float opacityComplement = 0.0f;
    Vector normal;
};

class BRDFSimbiont : public QuilBSDF {
public:
    static constexpr int numTweaks = 12;
    typedef PoolElement<MyBSDF> Element;

    explicit BRDFSimbiont(QuilPluginDesc* desc);
    ~BRDFSimbiont() override;
    static QuilParameterListDesc* parameters();

    void frameBegin(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer* renderer) override;
    // Null outside a frame or for a thread without a pool.
    BSDFSampler* newBSDF(QuilContext& sc, int flags) override;
    void deleteBSDF(QuilContext& sc, BSDFSampler* bsdf) override;

private:
    struct HitValues;
    void loadDarkTreeMaterial(QuilRenderer* renderer);
    void readTweaks();
    BSDFSampler* evalDarkTreeChannels(QuilContext& sc, int flags, ObjectPool<Element>& pool);
    // The engine's answers at a hit: the bumped normal and opacity (from the cache when the
    // ray was shaded before at this depth) and, except on shadow rays, the other channels.
    void evalChannels(QuilContext& sc, int& flags, HitValues& v, bool& flipped);
    void cachedBumpAndOpacity(QuilContext& sc, const Matrix& basis, DarkTreeEvalInput& input,
                              const DarkTreeTweakValue* tweaks, int count, HitValues& v);
    // The engine's answer for a channel; the fallback (the channel's default) when the answer is
    // not finite, as a linear channel far from its origin can be.
    float channel(DarkTreeEvalInput& input, int number, const DarkTreeTweakValue* tweaks, int count,
                  float fallback) const;
    Vector channel3(DarkTreeEvalInput& input, int number, const DarkTreeTweakValue* tweaks, int count,
                    const Vector& fallback) const;
    void buildLayers(QuilContext& sc, int flags, const HitValues& v, MyBSDF& bsdf);

    // Parameters.
    const char* file = nullptr;
    PluginBase* uvwgen = nullptr;
    float bumpScale = 1.0f;
    float nearDist = 0.0f;
    float farDist = 5.0f;
    int tweakEnable[numTweaks] = {};
    const char* tweakName[numTweaks] = {};
    TextureIntInterface* tweakInt[numTweaks] = {};
    TextureFloatInterface* tweakFloat[numTweaks] = {};
    TextureInterface* tweakColor[numTweaks] = {};

    // Fixed set-up values of the layers.
    const int glossyMode = 0;
    const int glossySubdivs = 8;
    const int selfIllumOn = 1;
    ReflectiveParams glossyReflection;  // the reflection values both glossy layers share

    // Frame state.
    UVWGenInterface* uvwGenIface = nullptr;
    DarkTreeHandle engine = 0;
    ObjectPoolArray<Element> pools;
    int tweakTag[numTweaks] = {};
    int tweakKind[numTweaks] = {};
    ShadeCache<DarkTreeHitCacheEntry> hitCache;
    int tweakCount = 0;
    float evalScale = 0.0254f;
    int materialType = 0;
};

}  // namespace QUtils
