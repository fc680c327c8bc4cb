// Shading on render threads: the SH renderer's query, textures (a bitmap through the stand-in
// core's bitmap buffer, a procedural one), a BSDF and a light.
#include <cstdint>
#include <memory>
#include <vector>

#include "BSDFPluginBench.h"
#include "LightSampleSupport.h"
#include "ScalingPaths.h"
#include "ShBenchScene.h"
#include "TextureBenchScene.h"
#include "qutils/BitmapBuffer.h"

namespace scaling {

namespace {

using namespace QUtils;

// Each thread queries its own copies of the hit contexts in turn, as render threads shade
// their own hits.
class ShQuery : public Path {
public:
    explicit ShQuery(int threads) : scene(7, threads), lanes(size_t(threads)) {
        for (int t = 0; t < threads; ++t) {
            Queries& q = lanes[size_t(t)].value;
            q.contexts = scene.hits;
            for (QuilContext& rc : q.contexts) rc.threadIndex = t;
            q.next = size_t(t) * 97;
        }
    }
    void call(int thread) override {
        Queries& q = lanes[size_t(thread)].value;
        q.sum += scene.manager().getDiffuseLighting(q.contexts[q.next++ % q.contexts.size()]).r;
    }

private:
    struct Queries {
        std::vector<QuilContext> contexts;
        size_t next = 0;
        float sum = 0.0f;
    };
    shbench::QueryScene scene;
    std::vector<Lane<Queries>> lanes;
};

// A shading context of its own for each thread, at points it walks with a generator of its own.
struct TextureLane {
    QuilContext rc;
    uint32_t seed = 1;
    float sum = 0.0f;

    float next() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    }
};

std::vector<Lane<TextureLane>> textureLanes(int threads) {
    std::vector<Lane<TextureLane>> lanes(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        TextureLane& l = lanes[size_t(t)].value;
        l.rc.threadIndex = t;
        l.rc.rayFlags = QuilContext::RAY_NO_CACHE;
        l.seed = uint32_t(t) * 7919u + 1u;
    }
    return lanes;
}

// A texture at random points of the cube [0, scale]^3 (z 0 when flat), the same points on every
// thread.
class TextureLookup : public Path {
public:
    TextureLookup(const char* library, const char* type, int threads, float scale, bool flat)
        : scene(library, type, threads), lanes(textureLanes(threads)), scale(scale), flat(flat) {}
    void call(int thread) override {
        TextureLane& l = lanes[size_t(thread)].value;
        const float x = l.next() * scale, y = l.next() * scale, z = flat ? 0.0f : l.next() * scale;
        l.rc.shadePoint = TracePoint(x, y, z);
        l.rc.shadePointF = Vector(x, y, z);
        l.sum += scene.color->getTexColor(l.rc).color.r;
    }

protected:
    texturebench::PlacedTexture scene;

private:
    std::vector<Lane<TextureLane>> lanes;
    const float scale;
    const bool flat;
};

// TexBitmap over the core's "BitmapBuffer" of a 512 x 512 image of AColor (4 MB).
class BitmapLookup : public TextureLookup {
public:
    explicit BitmapLookup(int threads) : TextureLookup("TexBitmap", "TexBitmap", threads, 1.0f, true) {
        const int size = 512;
        std::vector<AColor> pixels;
        for (int i = 0; i < size * size; ++i) pixels.push_back(AColor(float(i % size) / size, float(i / size) / size, 0.5f, 1.0f));
        StandInBitmaps::addImage("scaling.png", size, size, pixels);
        Plugin* buffer = scene.host.createPlugin("BitmapBuffer");
        scene.host.setParam(buffer, "file", ParamItem::fromString("scaling.png"));
        scene.host.setParam(scene.texture, "bitmap", ParamItem::fromPlugin(buffer));
        scene.start();
    }
    ~BitmapLookup() override { StandInBitmaps::clearImages(); }
};

class NoiseLookup : public TextureLookup {
public:
    explicit NoiseLookup(int threads) : TextureLookup("TexNoise", "TexNoise", threads, 8.0f, false) { scene.start(); }
};

// The BSDF of a hit as the core asks for it (the pooled sampler), one light direction
// evaluated, then given back: Blinn with a textured colour and anisotropy.
class BlinnHit : public Path {
public:
    explicit BlinnHit(int threads) : plugin("BRDFBlinn", "BRDFBlinn"), lanes(static_cast<size_t>(threads)) {
        plugin.set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        plugin.set("reflectionGlossiness_tex", ParamItem::fromFloat(0.7f));
        plugin.set("anisotropy", ParamItem::fromFloat(0.4f));
        plugin.begin(threads);
    }
    void call(int thread) override {
        Hits& h = lanes[size_t(thread)].value;
        QuilContext sc = lightbench::shadingPoint(thread, h.next++);
        sc.rayDir = Vector(0.0f, 0.6f, -0.8f);
        BSDFSampler* bsdf = plugin.bsdfs->newBSDF(sc, 0);
        Color light(1.0f, 1.0f, 1.0f), raw(1.0f, 1.0f, 1.0f);
        const float u = float(h.next % 64) / 64.0f;
        h.sum += bsdf->getBRDF(0)->eval(sc, normalize(Vector(u - 0.5f, 0.3f, 1.0f)), light, raw, 1.0f, 2).g;
        plugin.bsdfs->deleteBSDF(sc, bsdf);
    }

private:
    struct Hits {
        int next = 0;
        float sum = 0.0f;
    };
    BenchBSDFPlugin plugin;
    std::vector<Lane<Hits>> lanes;
};

// A light sample of the omni light through its pooled sampler, as the core takes it.
class OmniSample : public Path {
public:
    explicit OmniSample(int threads) : lanes(static_cast<size_t>(threads)) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_LightOmni.so");
        Plugin* object = host.createPlugin("LightOmni");
        light = static_cast<LightInterface*>(PluginBase::getInterface(object, LightInterfaceIDs::Light));
        host.setParam(object, "transform", ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0, 0, 5))));
        host.setParam(object, "cutoffThreshold", ParamItem::fromFloat(0.0f));
        host.getRenderer().setThreadCount(threads);
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~OmniSample() override {
        host.frameEnd();
        host.renderEnd();
    }
    void call(int thread) override {
        Samples& s = lanes[size_t(thread)].value;
        QuilContext sc = lightbench::shadingPoint(thread, s.next++);
        if (lightbench::sampleLight(light, sc, s.result)) s.sum += s.result.shaded.r;
    }

private:
    struct Samples {
        LightResult result;
        int next = 0;
        float sum = 0.0f;
    };
    SceneHost host;
    LightInterface* light = nullptr;
    std::vector<Lane<Samples>> lanes;
};

}  // namespace

std::unique_ptr<Path> shQueryPath(int threads) { return std::make_unique<ShQuery>(threads); }
std::unique_ptr<Path> bitmapLookupPath(int threads) { return std::make_unique<BitmapLookup>(threads); }
std::unique_ptr<Path> noiseLookupPath(int threads) { return std::make_unique<NoiseLookup>(threads); }
std::unique_ptr<Path> blinnHitPath(int threads) { return std::make_unique<BlinnHit>(threads); }
std::unique_ptr<Path> omniSamplePath(int threads) { return std::make_unique<OmniSample>(threads); }

}  // namespace scaling
