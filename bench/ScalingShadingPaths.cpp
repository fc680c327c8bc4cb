// Shading on render threads: the SH renderer's query and a bitmap texture through the stand-in
// core's bitmap buffer.
#include <cstdint>
#include <memory>
#include <vector>

#include "ScalingPaths.h"
#include "ShBenchScene.h"
#include "qutils/BitmapBuffer.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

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

// TexBitmap placed by the product's UVWGenObjectBBox (uvw = the shading point, no shared write)
// over the core's "BitmapBuffer" of a 512 x 512 image of AColor (4 MB), at random points.
class BitmapLookup : public Path {
public:
    explicit BitmapLookup(int threads) : lanes(textureLanes(threads)) {
        const int size = 512;
        std::vector<AColor> pixels;
        for (int i = 0; i < size * size; ++i) pixels.push_back(AColor(float(i % size) / size, float(i / size) / size, 0.5f, 1.0f));
        StandInBitmaps::addImage("scaling.png", size, size, pixels);
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexBitmap.so");
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMax.so");
        host.getRenderer().sequence.threadCount = threads;
        Plugin* texture = host.createPlugin("TexBitmap");
        Plugin* buffer = host.createPlugin("BitmapBuffer");
        host.setParam(buffer, "file", ParamItem::fromString("scaling.png"));
        host.setParam(texture, "bitmap", ParamItem::fromPlugin(buffer));
        host.setParam(texture, "uvwgen", ParamItem::fromPlugin(host.createPlugin("UVWGenObjectBBox")));
        host.renderBegin();
        host.frameBegin(0.0);
        color = static_cast<TextureInterface*>(PluginBase::getInterface(texture, TextureInterfaceIDs::Texture));
    }
    ~BitmapLookup() override {
        host.frameEnd();
        host.renderEnd();
        StandInBitmaps::clearImages();
    }
    void call(int thread) override {
        TextureLane& l = lanes[size_t(thread)].value;
        const float u = l.next(), v = l.next();
        l.rc.shadePoint = TracePoint(u, v, 0.0);
        l.rc.shadePointF = Vector(u, v, 0.0f);
        l.sum += color->getTexColor(l.rc).color.r;
    }

private:
    SceneHost host;
    TextureInterface* color = nullptr;
    std::vector<Lane<TextureLane>> lanes;
};

}  // namespace

std::unique_ptr<Path> shQueryPath(int threads) { return std::make_unique<ShQuery>(threads); }
std::unique_ptr<Path> bitmapLookupPath(int threads) { return std::make_unique<BitmapLookup>(threads); }

}  // namespace scaling
