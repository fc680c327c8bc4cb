// "LightMesh": any mesh whose geometry answers "EXT_MESH_INFO" emits light from its whole
// surface. Samples pick faces by area (per motion time sample) and points uniformly inside
// them; a tree of the faces cuts off distant shading points; the light emits photons, places a
// render instance of its mesh that rays hit and shade through the light's material, and
// describes itself to the core's GPU path. A light texture ("tex") is cached once per frame on
// the work-sharing loop; its average becomes the light's colour.
#pragma once

#include <memory>
#include <vector>

#include "framework/plugin/ObjectPool.h"
#include "lights/area/common/PhotoAreaLight.h"
#include "lights/area/mesh/LightTextureCache.h"
#include "lights/area/mesh/MeshLightAtTime.h"
#include "lights/area/mesh/MeshLightInfo.h"
#include "lights/area/mesh/MeshLightMtl.h"
#include "lights/area/mesh/MeshLightPhotoSampler.h"

class MeshInfo;
class MeshInfoInterface;

namespace QUtils {

class QuilStaticGeometry;
class QuilShadeData;
class StaticGeomSourceInterface;
class TextureInterface;
struct IntersectionData;

// Meshes with at least this many faces get no precomputed world-space normals: normals are
// computed at each texture evaluation instead, to bound the memory.
constexpr int maxFacesWithNormals = 10000;

class MeshLightParams : public PhotoAreaLightParams {
public:
    MeshLightParams();
};

class MeshLight : public PhotoAreaLight, public MeshLightInfo, public RTLightInterface {
public:
    explicit MeshLight(QuilPluginDesc* desc);
    ~MeshLight() override;

    // 0x77C0A07D the GPU part; the area light's parts otherwise.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return PhotoAreaLight::getPlugin(); }

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer* renderer) override;
    void compileGeometry(QuilRenderer* renderer) override;
    void clearGeometry(QuilRenderer* renderer) override;

    // --- The area light's geometry ------------------------------------------------------------
    float getPowerNormalization(int useTime, double time) override;
    void prepareFrame(QuilRenderer* renderer) override;
    float getSolidAngleFactor(const QuilContext& sc) override;
    float getSolidAngleFactor(const Vector& point, const Vector& dir, double time) override { return 1e18f; }
    void getNormal(Vector& n, const QuilContext& sc) override;
    void getEmittedColor(Color& color, QuilContext& sc, Color& transparency) override;
    PhotoAreaLightSampler* newAdaptiveSampler(QuilContext& sc) override;
    void deleteAdaptiveSampler(QuilContext& sc, PhotoAreaLightSampler* sampler) override;
    bool isCutOff(const QuilContext& sc, float expected) override;
    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) override;
    int emitPhoton(QuilContext& sc, float weight) override;

    // A sample of the light for a shading point whose shadow rays start at origin (false: none).
    bool samplePoint(const QuilContext& sc, const Vector& origin, float u, float v, AreaLightSample& sample);
    // The colour the texture cache stores for (u, v) at normalised time t, the texture evaluated
    // with the private context of thread.
    AColor textureAtSample(double t, float u, float v, int thread);
    bool hasNoDecay() const { return noDecay != 0; }

    // --- MeshLightInfo ------------------------------------------------------------------------
    int getNumTimeSamples() override { return int(timeSamples.size()); }
    int getSubdivs() override { return subdivs; }
    int getStoreWithIrradianceMap() override { return storeWithIrradianceMap; }
    float getShadowBias() override { return shadowBias; }
    int getLightFlags() override { return int(contributionFlags); }
    int getShadows() override { return shadows; }
    int getLightPortal() override { return lightPortal; }
    int isDoubleSided() override { return doubleSided; }
    int getIgnoreLightNormals() override { return ignoreLightNormals; }
    int getNumVertices(int sample) override;
    Vector getVertex(int vertex, int sample) override;
    int getNumFaces(int sample) override;
    void getFace(int face, int& v0, int& v1, int& v2, int sample) override;
    AColor getCachedTexColor(double time, float u, float v) override;
    // The texture's colour as the light emits it (emittedTexel), so its caches and their
    // average hold no component that is not finite or lies below 0.
    AColor getTexColor(double time, int face, const Vector& bary, int thread) override;

    // --- GPU record: {64, 44-byte block, 44}; null outside a frame ----------------------------
    RTLightRecord* getRTLightData() override;
    void freeRTLightData(RTLightRecord* record) override;

    // Frame state read by tests.
    QuilStaticGeometry* renderInstance() const { return instance; }
    const MeshLightAtTime* timeSample(int i) const { return timeSamples[size_t(i)].get(); }
    const LightTextureCache* textureCache(int i) const { return textureCaches[size_t(i)].get(); }
    bool usesTextureCache() const { return textureCacheInUse != 0; }
    bool hasPrecomputedNormals(int i) const { return i < int(faceNormals.size()) && !faceNormals[size_t(i)].empty(); }
    const Color& convertedColor() const { return color; }
    int heldMeshInfos() const { return int(meshInfos.size()); }

private:
    // A point picked on the light.
    struct LightPoint {
        Vector point, normal;
        AColor color;
        double area;  // total area of the time sample
    };
    // Time sample h of normalised time t and the weight of sample h + 1.
    void sampleAt(double t, int& h, float& w) const;
    bool pickPoint(const QuilContext* sc, double t, float u, float v, int thread, LightPoint& out);
    bool interpolates(int h) const;
    // 2.1 of the texture rules: the converted colour (per sample at t), times the global light
    // level; alpha 1.
    AColor plainColor(const QuilContext* sc, double t) const;
    bool textured() const { return tex && useTex && lightPortal == PORTAL_OFF; }
    void fillHit(int sample, int face, const Vector& bary, IntersectionData& hit) const;
    void blendHit(const IntersectionData& a, const IntersectionData& b, float w, IntersectionData& hit) const;

    void reportMissingMeshInterface(QuilRenderer* renderer);
    bool takeMeshInfos(QuilRenderer* renderer, bool report);
    void releaseMeshInfos();
    void buildTimeSamples(QuilRenderer* renderer);
    void makeInstance(QuilRenderer* renderer);
    void deleteInstance(QuilRenderer* renderer);
    void compileTimes(QuilRenderer* renderer, std::vector<TraceTransform>& transforms, std::vector<double>& times);
    void takeThreadContexts(QuilRenderer* renderer);
    void releaseThreadContexts();
    void computeNormals(int sample);
    void freeFrameTables();
    int sampleAtTime(double absoluteTime) const;

    int ignoreLightNormals = 1;
    TextureInterface* tex = nullptr;
    int useTex = 0;
    int texResolution = 256;
    int cacheTex = 1;
    int buildingTexture = 0;
    int textureCacheInUse = 0;
    std::vector<std::unique_ptr<LightTextureCache>> textureCaches;
    ObjectPoolArray<PoolElement<MeshLightPhotoSampler>> photoSamplerPools;
    PluginBase* geometry = nullptr;
    StaticGeomSourceInterface* geometrySource = nullptr;
    QuilStaticGeometry* instance = nullptr;
    MeshInfoInterface* meshSource = nullptr;  // the interface the held mesh infos came from
    std::vector<MeshInfo*> meshInfos;
    QuilShadeData* shadeDataStatic = nullptr;
    std::vector<QuilShadeData*> shadeDataPerSample;
    std::vector<Matrix> normalMatrices;
    std::vector<std::vector<Vector>> faceNormals;
    std::vector<std::vector<Vector>> vertexNormals;  // three per face
    std::vector<std::unique_ptr<MeshLightAtTime>> timeSamples;
    // Per time sample but the last: how far any vertex moves to the next sample beyond the
    // light's translation (what the cut-off widens its reach by).
    std::vector<double> sampleMovement;
    int threadCount = 0;
    std::vector<QuilContext*> threadContexts;
    MeshLightMtl material;
    QuilRenderer* renderer = nullptr;
    double blurStart = 0.0, blurEnd = 0.0;
    int motionBlurOn = 0;
    float shutterEfficiency = 1.0f;
};

}  // namespace QUtils
