// Base of the UVW generators of the texture libraries. A concrete generator computes raw UVW
// coordinates and their local basis at a shading point (computeBaseUVW); UVWGenBase applies
// the common parameters on top (an animated or textured UVW transform with motion samples,
// per-axis wrap, mirror, crop and coverage, a final transform, a derivative scale), caches
// the result per render thread and shading point, and publishes the coordinates as the
// output vector texture "uvw_coords".
#pragma once

#include <cstdint>

#include "framework/plugin/ShadeCache.h"
#include "framework/texture/QuilTexture.h"

// The UVW mapping of one shading point: uvw at the evaluated point and how it changes with
// world position (columns).
struct UVWResult {
    QUtils::Matrix basis;
    QUtils::Vector uvw;
    bool valid;
};

// Carries a result through an affine transform: each basis vector by the matrix, the uvw as a
// point.
void transformUVWResult(const QUtils::Transform& t, UVWResult& r);

// The parameters every UVW generator has. objectTransform: whether "uvw_transform" is an
// object transform (the frame's origin offset is subtracted from it).
class UVWGenBaseParams : public QUtils::QuilParameterListDesc {
public:
    explicit UVWGenBaseParams(int objectTransform);
};

class UVWGenBase;

// The "uvw_coords" output: the generator's coordinates as a vector texture.
class UVWTex : public QUtils::TextureVectorInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    QUtils::Vector getTexVector(QUtils::QuilContext& rc) override;
    // Unbounded: +-1e18 in every component.
    void getTexVectorBounds(QUtils::Vector& min, QUtils::Vector& max) override;

    UVWGenBase* generator = nullptr;
};

class UVWGenBase : public QUtils::QuilUVWGen {
public:
    explicit UVWGenBase(QUtils::QuilPluginDesc* desc);
    ~UVWGenBase() override;

    // The concrete generator's raw coordinates and basis at the shading point.
    virtual void computeBaseUVW(UVWResult& result, QUtils::QuilContext& rc, bool* valid) = 0;

    QUtils::Vector getUVW(QUtils::QuilContext& rc, bool* valid) override;
    QUtils::Vector getUVWDerivBox(QUtils::QuilContext& rc, bool* valid) override;
    QUtils::Transform getUVWTransform(QUtils::QuilContext& rc, bool* valid) override;

    void renderBegin(QUtils::QuilRenderer* renderer) override;
    void renderEnd(QUtils::QuilRenderer* renderer) override;
    void frameBegin(QUtils::QuilRenderer* renderer) override;
    void frameEnd(QUtils::QuilRenderer* renderer) override;

    // The cached result of the shading point, or the generator's raw one with the common
    // parameters applied (then stored). getUVW, getUVWDerivBox, getUVWTransform and the
    // "uvw_coords" output read the point through it; a generator with its own wrapping
    // overrides it.
    virtual void computeCachedUVW(QUtils::QuilContext& rc, UVWResult& result);

    struct UVWCacheEntry {
        uint32_t stamp;
        UVWResult result;
    };
    const QUtils::ShadeCache<UVWCacheEntry>& getResultCache() const { return cache; }
    int getTransformSampleCount() const { return sampleCount; }

protected:
    // The calling thread's cached result of the shading point (true), or false. Stamp 0 is
    // never cached.
    bool findCachedUVW(const QUtils::QuilContext& rc, UVWResult& result) const;
    void storeCachedUVW(const QUtils::QuilContext& rc, const UVWResult& result);
    // "uvw_transform" at the context's motion time (its frame-begin samples).
    QUtils::Transform sampledUVWTransform(const QUtils::QuilContext& rc) const;
    // "tex_transform", the final transform.
    QUtils::Transform finalTransform() const { return texTransform.toTransform(); }
    int wrapSetting(int axis) const { return wrap[axis]; }
    int cropSetting(int axis) const { return crop[axis]; }
    const QUtils::Vector& coverageSetting() const { return coverage; }
    int wrapModeSetting() const { return wrapMode; }

private:
    QUtils::Transform initialTransform(QUtils::QuilContext& rc) const;
    void applyCommonParams(QUtils::QuilContext& rc, UVWResult& r);
    void readTransformSamples(QUtils::QuilRenderer* renderer);
    void freeTransformSamples();

    UVWTex uvwTex;
    QUtils::TraceTransform uvwTransform;  // "uvw_transform" with one sample
    QUtils::TraceTransform texTransform;  // "tex_transform"
    QUtils::TextureTransformInterface* uvwTransformTex;
    int wrap[3];      // "wrap_u" ...: 0 none, 1 wrap, 2 mirror
    int crop[3];      // "crop_u" ...
    QUtils::Vector coverage;
    QUtils::ShadeCache<UVWCacheEntry> cache;
    UVWGenBase* source;  // set at render begin; no results before
    int wrapMode;
    float duvwScale;
    int sampleCount;                     // motion samples of "uvw_transform" this frame
    QUtils::Transform* sampleTransforms;  // null with one sample
    int requestedSamples;                // "nsamples"
};
