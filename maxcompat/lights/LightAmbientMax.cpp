// "LightAmbientMax": a uniform light with a texturable colour that arrives at every shading
// point along its shading normal, without position, shadows or photons. A mode keeps it to
// direct shading or to GI rays, GI rays that hit close to their origin can be left dark, and the
// colour can be divided by the camera's exposure.
#include "maxcompat/lights/LightAmbientMax.h"

#include "framework/light/CommonLight.h"
#include "framework/plugin/ObjectPool.h"
#include "qutils/LightSampler.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/Samplers.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;

namespace {

// The light at one shading point: its colour arrives along the normal, unshadowed.
class LightAmbientMax_LightSampler : public LightSampler {
public:
    void bind(const Color& c, const Vector& n) {
        ambient = c;
        normal = n;
    }

    int getNumSamples(const QuilContext&) override { return 0; }

    QuilContext* sampleLight(QuilContext& sc, BRDFSampler*, int*, unsigned* flagsWord) override {
        *flagsWord = (*flagsWord | LIGHT_DIFFUSE) & ~unsigned(LIGHT_FORCE_SHADOWS);
        return sc.newSpawnContext(0, Color(1.0f, 1.0f, 1.0f), 8, normal);
    }

    // An unlimited ray along the normal: the core takes the normal as the light's direction.
    float lightDirection(QuilContext& sc, QuilContext& spawned, float) override {
        spawned.setRay(sc.shadePoint, normal, normal, 0.0, 1e18);
        return 1.0f;
    }

    void shadeLight(QuilContext& spawned, LightResult& result) override {
        result.shaded = ambient;
        result.unshadowed = ambient;
        result.weight = LIGHT_UNBOUNDED;
        result.flags = LIGHT_DIFFUSE;
        result.lightPoint = spawned.rayOrigin.toVector();
        result.zero = Vector();
        result.highlightDir = normal;
    }

    float getSolidAngleFactor(const QuilContext&, const Vector&) override { return LIGHT_UNBOUNDED; }

private:
    Color ambient;
    Vector normal;
};

typedef PoolElement<LightAmbientMax_LightSampler> PooledAmbientSampler;

enum AmbientMode { LIGHT_EVERYWHERE = 0, LIGHT_NO_GI = 1, LIGHT_GI_ONLY = 2 };

class LightAmbientMax : public QuilLight {
public:
    explicit LightAmbientMax(QuilPluginDesc* desc) : QuilLight(desc) {
        QuilParameterList* params = getParameterList();
        params->setParamCache("enabled", &enabled);
        params->setParamCache("mode", &mode);
        params->setParamCache("gi_min_distance", &giMinDistance);
        params->setParamCache("color", &colorTex);
        params->setParamCache("compensate_exposure", &compensateExposure);
    }

    void renderBegin(QuilRenderer* renderer) override {
        const QuilSequenceData* sequence = renderer->getSequenceData();
        pools.init(sequence ? sequence->threadCount : 1);
    }
    void frameEnd(QuilRenderer*) override {
        for (int i = 0; i < pools.count(); ++i)
            pools.pool(i)->recycle();
    }
    void renderEnd(QuilRenderer*) override { pools.freeMem(); }

    void compileGeometry(QuilRenderer*) override {}
    void clearGeometry(QuilRenderer*) override {}
    int getObjectKey(QuilContext&) override { return 0; }
    int getGeometryFlags(QuilContext&) override { return 0; }

    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int) override {
        if (!enabled) {
            result = Color();
            return;
        }
        Color c = ambientColor(sc), raw = c;
        result = brdf.eval(sc, sc.bumpedNormal, c, raw, LIGHT_UNBOUNDED, LIGHT_DIFFUSE);
    }

    // No sampler before render begin has made the pools.
    LightSampler* newLightSampler(QuilContext& sc) override {
        PooledAmbientSampler* sampler = pools.take(sc.threadIndex);
        if (sampler)
            sampler->bind(ambientColor(sc), sc.bumpedNormal);
        return sampler;
    }

    void deleteLightSampler(QuilContext& sc, LightSampler* sampler) override {
        if (sampler)
            pools.giveBack(sc.threadIndex,
                           static_cast<PooledAmbientSampler*>(static_cast<LightAmbientMax_LightSampler*>(sampler)));
    }

private:
    bool gated(const QuilContext& sc) const {
        if (!(sc.rayFlags & QuilContext::RAY_GI))
            return mode == LIGHT_GI_ONLY;
        if (mode == LIGHT_NO_GI)
            return true;
        // A GI ray that ends this close to its origin is left dark (equality counts as close).
        return double(giMinDistance) >= (sc.shadePoint - sc.rayOrigin).length();
    }

    Color ambientColor(QuilContext& sc) const {
        if (!enabled || gated(sc) || !colorTex)
            return Color();
        Color c = colorTex->getTexColor(sc).color;
        if (compensateExposure) {
            const Color e = exposureOf(sc);
            for (int i = 0; i < 3; ++i)
                c[i] = e[i] != 0.0f ? c[i] / e[i] : 0.0f;
        }
        return c;
    }

    static Color exposureOf(const QuilContext& sc) {
        const QuilFrameData* frame = sc.frameData ? sc.frameData : (sc.renderer ? sc.renderer->getFrameData() : nullptr);
        return frame ? frame->cameraExposure : Color(1.0f, 1.0f, 1.0f);
    }

    int enabled = 1;
    int mode = LIGHT_EVERYWHERE;
    float giMinDistance = 0.0f;
    TextureInterface* colorTex = nullptr;
    int compensateExposure = 1;
    ObjectPoolArray<PooledAmbientSampler> pools;
};

}  // namespace

LightAmbientMaxParams::LightAmbientMaxParams() {
    addParamBool("enabled", true, PARAM_SINGLE, "true if the light is enabled");
    addParamInt("mode", 0, PARAM_SINGLE, "light mode");
    addParamFloat("gi_min_distance", 0.0f, PARAM_SINGLE, "minimal distance for gi rays");
    addParamTexture("color", AColor(Color(0.5f, 0.5f, 0.5f), 1.0f), PARAM_SINGLE, "The ambient color");
    addParamBool("compensate_exposure", true, PARAM_SINGLE, "true to compensate for camera exposure");
}

LightAmbientMaxDesc::LightAmbientMaxDesc() : MaxPluginDesc(2010050801, "LightAmbientMax", MaxInterfaceSet::Light) {
    publish(params);
}

Plugin* LightAmbientMaxDesc::newPlugin(PluginBase*) { return new LightAmbientMax(this); }
