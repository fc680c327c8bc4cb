// The stand-in scene on which the GI engine renders end to end (no part of the product): a
// closed box of diffuse quads lit by a rectangular emitter under its ceiling, seen by a pinhole
// test camera. Quads go into a StandInRenderer's collector as two triangles each, and the scene
// sets up their hits.
//
// Conventions the pieces keep with each other and with the renderer's connection factors:
// - densities count in units where the uniform hemisphere (direction) or 1 / (2 pi) of the
//   area (position) is 1: a cosine-weighted direction has density 2 cos per solid angle, a
//   point drawn uniformly on area A has 2 pi / A;
// - a BRDF evaluates light arriving from dir as light * pi * f * cos (a Lambertian surface of
//   albedo a: light * a * cos), and its samples weigh f cos / pdf (the albedo);
// - the emitter's photons carry its flux Le * A * pi over 2 pi^2, and its light samples
//   Le * A * cos_light / (pi * distance^2) (both times the shadow ray's transmission).
#pragma once

#include <vector>

#include "framework/light/LightInterfaces.h"
#include "qutils/Api.h"
#include "qutils/GeometryGenerator.h"
#include "qutils/LightSampler.h"
#include "qutils/QuilCamera.h"
#include "qutils/Samplers.h"
#include "qutils/SceneCollector.h"
#include "qutils/ShadeInterfaces.h"

namespace QUtils {

class DefaultGlobalLightManager;
class StandInRenderer;

// Lambertian reflection about the hit's shading normal (the context's bumpedNormal), sampled
// cosine-weighted with the spawned context's numbers. Opaque. Keeps no state of a hit, so one
// serves every hit of its material.
class QUIL_API StandInDiffuseBRDF : public BRDFSampler {
public:
    explicit StandInDiffuseBRDF(const Color& albedo) : albedo(albedo) {}
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    Color getDiffuseColor(Color& light) override { return light * albedo; }
    // A context spawned with kind 2, weight albedo, ray flags 0x10 and the normal.
    QuilContext* getNewContext(QuilContext& sc, int& out, int wanted) override;
    // A cosine-weighted direction from u and the spawned context's next number: ray from the hit
    // point over [0, 1e18], rayProbability 2 cos. Weight 1.
    float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) override;

    Color albedo;
};

// A diffuse material: its BSDF interface hands out the one BSDF (its BRDF on both sides).
class QUIL_API StandInDiffuse : public BSDFShadeable, private BSDFSampler {
public:
    explicit StandInDiffuse(const Color& albedo) : brdf(albedo) {}
    BSDFSampler* newBSDF(QuilContext&, int) override { return this; }
    void deleteBSDF(QuilContext&, BSDFSampler*) override {}
    BRDFSampler* getBRDF(int) override { return &brdf; }

    StandInDiffuseBRDF brdf;
};

// A one-sided rectangular emitter of radiance Le toward its normal (corner + s e1 + t e2, s and
// t in [0, 1], normal e1 x e2 normalised): the light (flags 1, hittable), its light sampler
// (uniform over the area) and the shade data of its surface (emission Le on the front, black
// behind).
class QUIL_API StandInRectEmitter : public Shadeable, public LightInterface, private LightSampler {
public:
    StandInRectEmitter(const Vector& corner, const Vector& e1, const Vector& e2, const Color& radiance);

    // --- Shade data of the emitter's surface ------------------------------------------------
    int shade(QuilContext& rc) override;
    PluginInterface* getInterface(InterfaceID id) override;

    // --- The light --------------------------------------------------------------------------
    PluginBase* getPlugin() override { return this; }
    void getLightAt(Color& result, QuilContext&, BRDFSampler&, int) override { result = Color(); }
    // A point drawn uniformly and a cosine-weighted direction (four numbers of the context):
    // the photon ray, photonPower = Le A pi / (2 pi^2) * scale, originNormal, emissionWeight
    // 2 pi / A and emissionSolidAngle 2 cos. Answers 1.
    int emitPhoton(QuilContext& sc, float scale) override;
    // Area density 2 pi / A; direction density 2 |n . rayDir| (the ray that hit the emitter).
    void getEmissionPdf(const QuilContext& sc, float* areaPdf, float* dirPdf) override;
    void getDirectPdf(const QuilContext& sc, const Vector& dir, float* pdf) override;
    LightSampler* newLightSampler(QuilContext&) override { return this; }
    void deleteLightSampler(QuilContext&, LightSampler*) override {}
    int getFlags() override { return 1; }

    Vector corner, e1, e2, normal;
    Color radiance;
    float area;

private:
    // --- The light sampler ------------------------------------------------------------------
    int getNumSamples(const QuilContext&) override { return 1; }
    // A shadow context (kind 2, white, ray flags 8) toward the light.
    QuilContext* sampleLight(QuilContext& sc, BRDFSampler* brdf, int* sampleHandle, unsigned* flagsWord) override;
    // The point for u and the spawned context's next number; the shadow ray from the shading
    // point to just short of it. 0 when the point sees the emitter's back.
    float lightDirection(QuilContext& sc, QuilContext& spawned, float u) override;
    // Colours Le A cos / (pi d^2) (shaded: times 1 - the ray's opacity), weight the sample's
    // solid-angle factor, flags 3, the light point; the light point's normal goes into the
    // spawned context's originNormal.
    void shadeLight(QuilContext& spawned, LightResult& result) override;
    float getSolidAngleFactor(const QuilContext& sc, const Vector& dir) override;
    float getSolidAngleFactor(const QuilContext& sc, const Vector& dir, const QuilContext& start) override;
    void getPhotonPdf(const QuilContext& sc, float* weight, float* pdf) override;

    // 2 pi d^2 / (A cos): the sample's density per solid angle seen from the shading point.
    float solidAngleFactor(double distanceSqr, float cosLight) const;
};

// A pinhole camera at the frame's camera transform (cameraToWorld: looking along its -Z axis,
// image y along -Y), field of view the frame's fov across the region's width, square pixels.
// Image positions are pixels from the region's top-left corner. Derivatives are those of the
// unit direction.
class QUIL_API StandInPinholeCamera final : public QuilCamera {
public:
    explicit StandInPinholeCamera(const QuilFrameData& frame) : frame(frame) {}
    int generateRay(double px, double py, double time, float lensU, float lensV, CameraRay& ray, Color* color) override;
    int generateRays(CameraRayPacket& packet) override;
    int isPerspective() override { return 1; }
    int mapShadePointToScreen(QuilContext& rc, float position[2], float& weight) override;
    ScreenPosition mapPointToScreen(const TracePoint& p) override;

private:
    // Image position of p; false behind the camera.
    bool project(const TracePoint& p, float position[2]) const;
    float pixelSize() const;
    const QuilFrameData& frame;
};

class QUIL_API StandInBoxScene : public GeometryGenerator {
public:
    struct Quad {
        Vector corner, e1, e2, normal;
        PluginBase* shade;
        Color albedo;    // diffuse walls
        Color emission;  // the emitter (front side)
    };

    // The box [-1, 1]^3 with inward walls (grey floor, ceiling, back and front, red left (x = -1),
    // green right), the emitter 0.8 x 0.8 at z = 0.98 facing down with radiance (4, 4, 4).
    StandInBoxScene();
    ~StandInBoxScene();
    StandInBoxScene(const StandInBoxScene&) = delete;
    StandInBoxScene& operator=(const StandInBoxScene&) = delete;

    // Adds a quad with the shade data given (a diffuse wall's albedo for independent tracers).
    void addQuad(const Vector& corner, const Vector& e1, const Vector& e2, PluginBase* shade,
                 const Color& albedo = Color(), const Color& emission = Color());
    // Puts the quads into the renderer's collector (face IDs from 1, so that no hit identity
    // is 0, which a cleared context skips), the camera into its sequence data, a region of
    // width x height with the camera at (0, -0.9, 0) looking along +y (fov 80 degrees) into its
    // frame data, the collector's occluder into its thread contexts, and, when lights is
    // given, the emitter into its scene lights.
    void attach(StandInRenderer& core, DefaultGlobalLightManager* lights, int width, int height);

    void setupHit(const RayHit& ray, HitInfo& info) override;

    StandInRectEmitter emitter;
    StandInPinholeCamera* camera() { return cameraSampler; }
    const std::vector<Quad>& quads() const { return quadList; }

private:
    std::vector<Quad> quadList;
    std::vector<StandInDiffuse*> walls;
    StandInPinholeCamera* cameraSampler = nullptr;
    CollectorOccluder* occluder = nullptr;
    int firstFaceID = 0;
};

}  // namespace QUtils
