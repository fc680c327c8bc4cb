// The render channels as the core drives them: a fixed stream of scripted hits shaded through the
// sequence's intersection shader with 0, 1 (extra texture) and 3 (extra texture, multi-matte,
// object select) chained channels, each measured beside the bare hit stream in the same run; and
// the per-sample callback operations (init, add, merge, scale, pixel value) of the busiest
// callbacks.
//
// Counters: ns_hit, ns_bare, ratio (chained over bare), allocs_per_hit (must be 0); for the
// callbacks, ops_per_second and allocs_per_op (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "channels/common/RenderChannelBase.h"
#include "qutils/Fragment.h"
#include "qutils/SceneHost.h"

#include "ProcessMallocCounter.h"

namespace {

using namespace QUtils;

// A hit's own shading and IDs, set from the stream before each shade.
class BenchHit : public Shadeable, public DefaultQuilShadeData {
public:
    // Stands in for a material: it only copies the scripted values, so the time of a hit is mostly
    // the calls and channels around it.
    int shade(QuilContext& rc) override {
        rc.mtlResult.color = color;
        rc.mtlResult.transparency = transparency;
        return 1;
    }
    // The cast picks the address of the DefaultQuilShadeData base, which differs from that of the
    // Shadeable base in a class with both.
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == ShadeIDs::DefaultShadeData) return static_cast<DefaultQuilShadeData*>(this);
        return Shadeable::getInterface(id);
    }
    int getNodeValue(int) override { return 0; }
    int getMaterialValue(int) override { return 0; }
    int getObjectKey(QuilContext&) override { return objectID; }
    // Kept one above the object ID so that the two differ on every hit: object 2 has material 3.
    int getHitMaterialID(QuilContext&) override { return objectID + 1; }

    Color color, transparency;
    int objectID = 0;
};

struct ScriptedHit {
    Color color, transparency;
    int objectID;
};

// Object IDs cycle through 0 to 7, 32 hits each, so the IDs 3 and 5 set on the channels both
// occur. Hit 9, for example, has red 2/7, red transparency 1.0 and object ID 1.
std::vector<ScriptedHit> hitStream() {
    std::vector<ScriptedHit> hits;
    for (int i = 0; i < 256; ++i)
        hits.push_back({Color(float(i % 7) / 7.0f, 0.5f, 1.0f), Color(float(i % 5) * 0.25f, 0.0f, 0.5f), i % 8});
    return hits;
}

struct ChannelSequence {
    // Builds a sequence with the first numChannels plug-ins of the list, at most three. The
    // renderer's sequence and context keep pointers to members of this object, so it must stay
    // where it was built.
    explicit ChannelSequence(int numChannels) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_RenderChannelColor.so");
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_RenderChannelMultiMatte.so");
        QuilSequenceData& sequence = host.getRenderer().sequence;
        // The table joins the sequence before the channels' setup, which is handed only the
        // sequence; the channels are read back from the table below.
        sequence.addInterface(&table, 0);
        const char* plugins[] = {"RenderChannelExtraTex", "RenderChannelMultiMatte", "RenderChannelObjectSelect"};
        for (int i = 0; i < numChannels; ++i) {
            Plugin* plugin = host.createPlugin(plugins[i]);
            host.setParam(plugin, "texmap", ParamItem::fromAColor(AColor(0.5f, 0.25f, 1.0f, 1.0f)));
            host.setParam(plugin, "red_id", ParamItem::fromInt(3));
            host.setParam(plugin, "id", ParamItem::fromInt(5));
            static_cast<RenderChannelInterface*>(PluginBase::getInterface(plugin, RenderChannelInterface::ID))
                ->setupSequenceData(&sequence);
        }
        // One layout entry per channel in table order, so this has to follow the setup of all
        // plug-ins.
        for (int i = 0; i < table.channels.count(); ++i) layout.push_back(channelElementSize(table.channels[i]->getDataType()));
        fragment.setLayout(layout.data(), int(layout.size()));
        rc = host.getRenderer().getShadeContext(0);
        rc->shadeData = static_cast<Shadeable*>(&hit);
        rc->fragment = &fragment;
        // Read after the setup, which may change it; when it is null, nsPerHit shades the hit
        // directly.
        shader = sequence.intersectionShader;
    }

    // Mean time per hit; hits must not be empty. Writing the hit and resetting the fragment are
    // timed too, in the bare run as in the chained one, so the ratio compares whole hits and not
    // the channels' cost alone.
    double nsPerHit(const std::vector<ScriptedHit>& hits, int rounds) {
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            for (const ScriptedHit& h : hits) {
                hit.color = h.color, hit.transparency = h.transparency, hit.objectID = h.objectID;
                fragment.reset(1.0f);
                if (shader)
                    shader->shade(*rc);
                else
                    hit.shade(*rc);
            }
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(end - start).count() / double(rounds * hits.size());
    }

    // Declared before host and so destroyed after it: the sequence's pointer to the table holds
    // while the host is torn down.
    OutputChannelTable table;
    SceneHost host;
    BenchHit hit;
    std::vector<int> layout;
    DefaultFragment fragment;
    QuilContext* rc = nullptr;
    QuilIntersectionShader* shader = nullptr;
};

void BM_ShadeHits(benchmark::State& state) {
    // With argument 0 both sequences are bare, so the ratio should be near 1 and shows the noise
    // of the measurement.
    ChannelSequence bare(0), chained(int(state.range(0)));
    const std::vector<ScriptedHit> hits = hitStream();
    constexpr int rounds = 64;
    // One discarded pass each, so that first-use work and its allocations stay out of the figures.
    bare.nsPerHit(hits, 1);
    chained.nsPerHit(hits, 1);
    double nsBare = 0, nsChained = 0;
    long long batches = 0, allocations = 0;
    for (auto _ : state) {
        // Bare and chained passes alternate within each iteration, so a drift in machine speed
        // touches both.
        nsBare += bare.nsPerHit(hits, rounds);
        // The counter is read around the chained pass alone; allocations of the bare pass are left
        // out.
        const long long before = gAllocations.load();
        nsChained += chained.nsPerHit(hits, rounds);
        allocations += gAllocations.load() - before;
        ++batches;
    }
    state.counters["ns_hit"] = nsChained / double(batches);
    state.counters["ns_bare"] = nsBare / double(batches);
    // Both sums cover the same number of batches, so their quotient is the ratio of the means.
    state.counters["ratio"] = nsChained / nsBare;
    // Each batch shades 64 rounds of 256 hits, 16384 in all.
    state.counters["allocs_per_hit"] = double(allocations) / double(batches * rounds * hits.size());
}
BENCHMARK(BM_ShadeHits)->Arg(0)->Arg(1)->Arg(3);

// One sample's life in a region buffer: start, add, merge into a neighbour, scale, then the pixel
// value from a fragment.
void BM_CallbackSample(benchmark::State& state, const char* plugin, const char* library) {
    SceneHost host;
    OutputChannelTable table;
    host.loadLibrary(library);
    QuilSequenceData& sequence = host.getRenderer().sequence;
    sequence.addInterface(&table, 0);
    Plugin* channel = host.createPlugin(plugin);
    static_cast<RenderChannelInterface*>(PluginBase::getInterface(channel, RenderChannelInterface::ID))->setupSequenceData(&sequence);
    // The plug-in must have registered a channel during setup; only its first one is measured.
    RegionChannelCallback* cb = table.channels[0];
    int layout[3] = {12, 12, 4};
    DefaultFragment fragment;
    fragment.setLayout(layout, 3);
    const float sampleValues[3] = {-250.0f, 0.5f, 0.25f};
    fragment.setChannelValue(0, sampleValues);
    const Color weight(0.5f, 1.0f, 1.5f);
    // All captures share these three-float buffers, so a callback with a wider value would write
    // past them.
    float value[3], other[3] = {0.1f, 0.2f, 0.3f}, out[3];
    constexpr int samples = 4096;
    long long ops = 0, allocations = 0;
    double seconds = 0;
    for (auto _ : state) {
        const long long before = gAllocations.load();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < samples; ++i) {
            // The low bit of i alternates the last argument here and in mergeWeighted, so each
            // value gets half of the samples.
            cb->initValue(value, i & 1);
            cb->addSample(value, sampleValues);
            cb->mergeWeighted(other, value, &weight, 0, i & 1);
            cb->scaleValue(other, &weight, 0);
            // Takes its input from the fragment filled before the loop, not from value or other.
            cb->getPixelValue(nullptr, nullptr, out, &fragment, &fragment, nullptr, 0);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        allocations += gAllocations.load() - before;
        // Five callback calls per sample, 20480 per iteration; a call added to the loop must be
        // counted here too.
        ops += 5LL * samples;
        // Keeps the compiler from dropping the loop's results as unused.
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(other);
    }
    state.counters["ops_per_second"] = double(ops) / seconds;
    state.counters["allocs_per_op"] = double(allocations) / double(ops);
}
// The library is passed apart from the plug-in's name because one library holds several channels:
// depth and velocity load from the colour library.
BENCHMARK_CAPTURE(BM_CallbackSample, color, "RenderChannelColor", QUIL_PLUGIN_DIR "/quil_RenderChannelColor.so");
BENCHMARK_CAPTURE(BM_CallbackSample, zdepth, "RenderChannelZDepth", QUIL_PLUGIN_DIR "/quil_RenderChannelColor.so");
BENCHMARK_CAPTURE(BM_CallbackSample, velocity, "RenderChannelVelocity", QUIL_PLUGIN_DIR "/quil_RenderChannelColor.so");
BENCHMARK_CAPTURE(BM_CallbackSample, object_select, "RenderChannelObjectSelect",
                  QUIL_PLUGIN_DIR "/quil_RenderChannelMultiMatte.so");

}  // namespace
