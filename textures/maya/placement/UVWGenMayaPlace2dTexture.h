// "UVWGenMayaPlace2dTexture": Maya's 2D placement. At each shading point it takes a base UVW
// transform (another generator's, the surface's map channel, or the identity) and places its
// origin: UV noise, frame rotation and translation, coverage and wrap, repeat and offset,
// stagger, mirror and UV rotation. The result is a local affine transform (matrix and origin)
// with an inside flag; the coordinates, their footprint box and bump bases follow from it.
//
// The twelve placement values each have a plain parameter and a float texture "<name>_tex"
// that overrides it when connected. Under motion blur the plain values are sampled over the
// frame's blur interval (at most maxMotionSamples samples, with one warning per render when
// more are asked for); a value that changes over the interval takes its samples, not its
// texture, for that frame. Results are cached per render thread and shading slot.
#pragma once

#include <cstdint>

#include "framework/plugin/ShadeCache.h"
#include "framework/plugin/Table.h"
#include "framework/texture/NoiseInterface.h"
#include "framework/texture/QuilTexture.h"

namespace QUtils {

class UVWGenMayaPlace2dTextureParams : public QuilParameterListDesc {
public:
    UVWGenMayaPlace2dTextureParams();
};

class UVWGenMayaPlace2dTexture : public QuilUVWGen, public RTTexInterface {
public:
    // More motion samples than this are not read: each is a parameter read per value at every
    // frame begin and a record in memory.
    static constexpr int maxMotionSamples = 256;

    enum Value {
        COVERAGE_U, COVERAGE_V, TRANSLATE_FRAME_U, TRANSLATE_FRAME_V, ROTATE_FRAME, REPEAT_U, REPEAT_V,
        OFFSET_U, OFFSET_V, ROTATE_UV, NOISE_U, NOISE_V, VALUE_COUNT
    };
    struct Placement {
        float value[VALUE_COUNT];
    };
    // sin and cos of the two rotations and the matrix that carries base directions into
    // placed UVW: R(rotate_uv) * S(repeat / coverage) * R(rotate_frame).
    struct FrameTransform {
        float sinFrame, cosFrame, sinUV, cosUV;
        Matrix g;
    };

    explicit UVWGenMayaPlace2dTexture(QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

    Vector getUVW(QuilContext& rc, bool* valid) override;
    Vector getUVWDerivBox(QuilContext& rc, bool* valid) override;
    Transform getUVWTransform(QuilContext& rc, bool* valid) override;
    int queryMapChannel(QuilContext& rc, MapChannelQuery* object, int kind, void* data) override;

    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override;

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer* renderer) override;

    static FrameTransform frameTransform(const Placement& p);
    int getMotionSampleCount() const { return sampleCount; }

private:
    struct CacheEntry {
        uint32_t stamp;
        Transform result;
        int inside;
    };

    // The placed transform of the shading point and its inside flag (cached).
    Transform placedTransform(QuilContext& rc, bool& inside);
    Transform computePlacedTransform(QuilContext& rc, bool& inside);
    Transform baseTransform(QuilContext& rc, bool& inside);
    Placement placementAt(QuilContext& rc);
    void evaluateTextures(QuilContext& rc, Placement& p) const;
    double fractalNoise(double x, double y, double z) const;

    void dropUnsetTextures();
    void readMotionSamples(QuilRenderer* renderer);

    int uvwChannel = 1;
    TextureIntInterface* uvwChannelTex = nullptr;
    UVWGenInterface* source = nullptr;
    Placement placement;
    TextureFloatInterface* valueTex[VALUE_COUNT];
    int mirrorU = 0, mirrorV = 0, wrapU = 1, wrapV = 1, stagger = 0;
    int nsamples = 1;

    int sampleCount = 1;
    Table<Placement> samples;  // one record per motion sample while sampleCount > 1
    FrameTransform frame;
    bool constant = true;  // no value has a texture this frame
    bool cappedWarned = false;

    NoiseInterface* noise = nullptr;
    NoiseParams noiseParams;
    ShadeCache<CacheEntry> cache;
};

}  // namespace QUtils
