// "LightSphere": a spherical area light. Shading points sample directions uniformly inside the
// cone the sphere subtends; photons leave its surface by cosine; rays see it as a sphere of
// sphere_segments x sphere_segments quads; a static sphere also hands the core a triangle mesh
// for its GPU path, and every sphere a GPU record of its centre and radius.
#pragma once

#include <memory>

#include "framework/plugin/Table.h"
#include "lights/area/common/PooledSamplerLight.h"
#include "lights/area/sphere/SphereLightGeomGen.h"
#include "lights/area/sphere/SphereSampler.h"
#include "lights/area/sphere/oclSphereLightMesh.h"

namespace QUtils {

// The sphere at one time.
struct SphereKey {
    Vector centre;
    float radius = 0.0f;
};

class SphereLight : public PooledSamplerLight<SphereSampler> {
public:
    // sphere_segments is clamped into [MIN_SEGMENTS, MAX_SEGMENTS] (one warning per frame): at
    // least one quad, and at most 2 000 000 triangles per motion segment.
    static constexpr int MIN_SEGMENTS = 1;
    static constexpr int MAX_SEGMENTS = 1000;

    explicit SphereLight(QuilPluginDesc* desc);

    // The radius a frame uses for a "radius" value: a length, so one below 0 is taken as 0 (a
    // sphere without extent, which emits nothing) and NaN as the default 1. A negative radius
    // would send photons into the sphere and turn its normals inward.
    static float usableRadius(float r) { return r >= 0.0f ? r : (r < 0.0f ? 0.0f : 1.0f); }

    // 4 pi^2 r^2, with r at the (frame) time or the static radius; one side only.
    float getPowerNormalization(int useTime, double time) override;
    // The keyframes and the segment count, before the intensity conversion needs the radius.
    void prepareFrame(QuilRenderer* renderer) override;
    // 1 / (1 - cos of the cone's half angle) from point; 1 inside; 1e18 for a vanishing cone.
    float getSolidAngleFactor(const Vector& point, const Vector& dir, double time) override;
    using PhotoAreaLight::getSolidAngleFactor;
    void getEmittedColor(Color& color, QuilContext& sc, Color& transparency) override;
    int emitPhoton(QuilContext& sc, float scale) override;

    void compileGeometry(QuilRenderer* renderer) override;
    void clearGeometry(QuilRenderer* renderer) override { gpuMesh.reset(); }

    RTLightRecord* getRTLightData() override;

    // --- Frame state read by the sampler and the visible sphere --------------------------------
    // Centre and radius at normalised time t.
    SphereKey sphereAt(double t) const;
    int keyframeCount() const { return keyframes.count(); }
    const SphereKey& keyframe(int i) const { return keyframes[i]; }
    int segmentCount() const { return segments; }
    const oclSphereLightMesh* gpuMeshOf() const { return gpuMesh.get(); }

    // Corners of triangle second (0 or 1) of quad (i, j) of an n x n tessellation of key: the
    // quad v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1) split along its first diagonal.
    static void triangleCorners(int n, int i, int j, int second, const SphereKey& key, Vector out[3]);

private:
    void tabulateKeyframes(QuilRenderer* renderer);
    void clampSegments(QuilRenderer* renderer);
    SphereKey firstKey() const { return keyframes.count() >= 2 ? keyframes[0] : SphereKey{position, radius}; }

    float radius = 1.0f;
    int sphereSegments = 20;
    int segments = 20;  // sphereSegments clamped into range
    Table<SphereKey> keyframes{100};
    SphereLightGeomGen geomGen;
    std::unique_ptr<oclSphereLightMesh> gpuMesh;
};

}  // namespace QUtils
