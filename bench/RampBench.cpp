// The ramp material's hot paths: the sampler's eval per light sample for colour inputs 0 to 3
// (an 8-key colour ramp, a highlight with specular and roll-off ramps), with the heap
// allocations per light sample (zero), and ramp lookups with 2, 8 and 32 keys, reported in one
// run as ns per lookup and as ratios to the 2-key figure.
#include <benchmark/benchmark.h>

#include <vector>

#include "BatchTiming.h"
#include "PluginMallocCounter.h"
#include "materials/brdfs/ramp/MayaRampBRDF.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;

// Spaces the keys evenly from 0 to 1, so 4 keys sit at 0, 1/3, 2/3 and 1. It needs at least two
// keys: with one, the division is 0/0 and the value is NaN.
ParamItem keyList(int keys, bool floats) {
    std::vector<ParamItem> values;
    for (int i = 0; i < keys; ++i) {
        const float v = float(i) / float(keys - 1);
        values.push_back(floats ? ParamItem::fromFloat(v) : ParamItem::fromAColor(AColor(v, 1.0f - v, 0.5f, 1.0f)));
    }
    return ParamItem::list(values);
}

// Writes one ramp as three parallel lists whose names start with the prefix: "color" with "colors"
// fills color_positions, color_colors and color_interpolations. Entry i of each list describes key
// i, so all three must have the same length.
void setRamp(SceneHost& host, Plugin* object, const std::string& prefix, const char* values, int keys, bool floats) {
    std::vector<float> positions;
    std::vector<int> interpolations;
    for (int i = 0; i < keys; ++i) {
        positions.push_back(float(i) / float(keys - 1));
        // Cycles through 1, 2, 3, so a ramp of three or more keys mixes all three modes.
        interpolations.push_back(1 + i % 3);
    }
    host.setParam(object, (prefix + "_positions").c_str(), ParamItem::floatList(positions));
    host.setParam(object, (prefix + "_" + values).c_str(), keyList(keys, floats));
    host.setParam(object, (prefix + "_interpolations").c_str(), ParamItem::intList(interpolations));
}

void BM_RampEval(benchmark::State& state) {
    SceneHost host;
    host.loadLibrary(QUIL_PLUGIN_DIR "/quil_MtlRamp.so");
    Plugin* object = host.createPlugin("MtlMayaRamp");
    auto* bsdfs = static_cast<BSDFInterface*>(PluginBase::getInterface(object, InterfaceIDs::BSDF));
    setRamp(host, object, "color", "colors", 8, false);
    setRamp(host, object, "specular", "colors", 4, false);
    setRamp(host, object, "specularRollOff", "values", 4, true);
    host.setParam(object, "color_input", ParamItem::fromInt(int(state.range(0))));
    host.renderBegin();
    host.frameBegin(0.0);
    QuilContext& sc = *host.getRenderer().getShadeContext(0);
    sc.bumpedNormal = sc.geomNormal = Vector(0.0f, 0.0f, 1.0f);
    sc.rayDir = normalize(Vector(0.3f, 0.1f, -1.0f));
    auto* bsdf = static_cast<MayaRampBRDF*>(bsdfs->newBSDF(sc, 1));
    // All four directions have a positive z, which puts them on the normal's side of the surface.
    const Vector dirs[4] = {normalize(Vector(0.2f, 0.3f, 1.0f)), normalize(Vector(-0.5f, 0.1f, 0.7f)),
                            normalize(Vector(0.7f, -0.6f, 0.4f)), normalize(Vector(0.0f, 0.1f, 1.0f))};
    // Cleared after the setup, so that only allocations made inside the timed loop can count.
    mallocCounter::allocations = 0;
    long samples = 0;
    int i = 0;
    for (auto _ : state) {
        Color light(1.0f, 0.9f, 0.8f), orig(1.0f, 1.0f, 1.0f);
        // Counting is on only around eval, which keeps the benchmark loop's own work out of the
        // figure.
        mallocCounter::counting = true;
        benchmark::DoNotOptimize(bsdf->eval(sc, dirs[i++ & 3], light, orig, 4.0f, 3));
        mallocCounter::counting = false;
        ++samples;
    }
    state.counters["allocs_per_sample"] = double(mallocCounter::allocations.load()) / double(samples > 0 ? samples : 1);
    bsdfs->deleteBSDF(sc, bsdf);
    host.frameEnd();
    host.renderEnd();
}
BENCHMARK(BM_RampEval)->ArgName("color_input")->DenseRange(0, 3);

// Builds the same key pattern as setRamp, but straight into a ColorRamp without a host; it too
// needs at least two keys.
void fillEvenly(ColorRamp& ramp, int keys) {
    ramp.keys.setCount(keys);
    for (int i = 0; i < keys; ++i) {
        const float v = float(i) / float(keys - 1);
        ramp.keys[i] = {1 + i % 3, v, nullptr, AColor(v, 1.0f - v, 0.5f, 1.0f)};
    }
}

void BM_RampLookup(benchmark::State& state) {
    const int counts[3] = {2, 8, 32};
    ColorRamp ramps[3];
    for (int r = 0; r < 3; ++r) fillEvenly(ramps[r], counts[r]);
    QuilContext sc;
    const int calls = 20000;
    double ns[3] = {0.0, 0.0, 0.0};
    for (auto _ : state) {
        // Each pass times all three sizes in turn, so a change in machine load falls on them about
        // equally and disturbs the ratios less.
        for (int r = 0; r < 3; ++r)
            ns[r] += nsPerCall(calls, [&](int i) {
                // The lookup position steps through 0, 0.001 and so on up to 0.999, then wraps, so
                // it crosses every key interval.
                benchmark::DoNotOptimize(evalColor(ramps[r], sc, float(i % 1000) * 0.001f));
            });
    }
    const double runs = double(state.iterations());
    for (int r = 0; r < 3; ++r) {
        state.counters["ns_" + std::to_string(counts[r]) + "_keys"] = ns[r] / runs;
        // Both sums cover the same passes, so their ratio needs no division by runs.
        if (r > 0) state.counters["ratio_" + std::to_string(counts[r]) + "_to_2"] = ns[r] / ns[0];
    }
}
BENCHMARK(BM_RampLookup)->Iterations(20);

}  // namespace
