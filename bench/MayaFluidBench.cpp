// Maya fluids of quil_TexMaya, loaded and driven through the stand-in core's host as the
// renderer drives them, measured side by side in one run:
// - TexMayaFluid's density on a 128^3 grid, linear (8 voxels) against quadratic (27 voxels);
// - TexMayaFluidTransformed over that grid (linear), with its built-in noise (a second fluid's
//   colour as the noise texture) against without.
//
// Counters: ns_linear, ns_quadratic, ratio_quadratic (quadratic over linear), ns_placed,
// ns_placed_noise, ratio_noise (with noise over without), allocs_per_sample (heap allocations
// per call in any library, must be 0).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

#include "BatchTiming.h"
#include "MallocCounter.h"

namespace {

using QUtils::ParamItem;

// Compares four density lookups at the same 4096 points within each benchmark iteration, so their
// ratios come from like conditions. Scene fills one random grid and hands it to a linear and a
// quadratic fluid; the linear one then feeds two placed fluids, and the quadratic one also serves
// as noise texture for the second of these. The timing loop moves a single shared shading context
// from point to point, and Scene must outlive it because its destructor ends the frame and the
// render.
constexpr int gridSize = 128;

struct Scene {
    QUtils::SceneHost host;
    Plugin* linear = nullptr;
    Plugin* quadratic = nullptr;
    Plugin* placed = nullptr;
    Plugin* noisy = nullptr;

    // Called twice with the same two lists, so the fluids differ only in interpolation type. Each
    // list needs one entry per voxel, 128 * 128 * 128 = 2097152, matching the three sizes set
    // here.
    Plugin* grid(const ParamItem& values, const ParamItem& colors, int interpolation) {
        Plugin* p = host.createPlugin("TexMayaFluid");
        for (const char* size : {"size_x", "size_y", "size_z"}) host.setParam(p, size, ParamItem::fromInt(gridSize));
        host.setParam(p, "values", values);
        host.setParam(p, "color_values", colors);
        host.setParam(p, "interpolation_type", ParamItem::fromInt(interpolation));
        return p;
    }
    // Both placed fluids get the same transform and value scale from here; a setting changed for
    // just one of them would leak into ratio_noise.
    Plugin* place(Plugin* fluid) {
        Plugin* p = host.createPlugin("TexMayaFluidTransformed");
        host.setParam(p, "object_to_world", ParamItem::fromTransform(QUtils::Transform(QUtils::Matrix(2.0f), QUtils::Vector())));
        host.setParam(p, "fluid_tex", ParamItem::fromPlugin(fluid));
        host.setParam(p, "fluid_value_scale", ParamItem::fromFloat(1.5f));
        return p;
    }

    Scene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMaya.so");
        host.getRenderer().setThreadCount(1);
        // The fixed seed repeats the same grid on each run, which keeps results comparable between
        // runs.
        std::mt19937 random(128);
        std::uniform_real_distribution<float> value(0.1f, 1.0f);
        // The cast on the first factor makes the whole product size_t, so a larger gridSize would
        // not overflow int.
        std::vector<float> values(size_t(gridSize) * gridSize * gridSize);
        std::vector<QUtils::Color> colors(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = value(random);
            // Takes three more draws from the generator that also supplies the densities, so
            // adding or dropping a draw here changes the values of all later voxels.
            colors[i] = QUtils::Color(value(random), value(random), value(random));
        }
        const ParamItem valueList = ParamItem::floatList(values), colorList = ParamItem::colorList(colors);
        linear = grid(valueList, colorList, 0);
        quadratic = grid(valueList, colorList, 1);
        placed = place(linear);
        noisy = place(linear);
        host.setParam(noisy, "noise_tex_on", ParamItem::fromBool(true));
        // The noise source is the quadratic fluid, so changing that fluid's settings affects
        // ns_placed_noise as well as ns_quadratic.
        host.setParam(noisy, "noise_tex", ParamItem::fromPlugin(quadratic));
        host.setParam(noisy, "noise_gain", ParamItem::fromFloat(0.5f));
        host.setParam(noisy, "noise_size_x", ParamItem::fromFloat(0.5f));
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~Scene() {
        host.frameEnd();
        host.renderEnd();
    }
};

// The ID asked for and the type cast to must stay a matching pair, since static_cast checks
// nothing at run time.
QUtils::TextureFloatInterface* floatTextureOf(Plugin* p) {
    return static_cast<QUtils::TextureFloatInterface*>(p->getInterface(QUtils::TextureInterfaceIDs::TextureFloat));
}

void BM_MayaFluid(benchmark::State& state) {
    Scene scene;
    QUtils::QuilContext& rc = *scene.host.getRenderer().getShadeContext(0);
    QUtils::TextureFloatInterface* linear = floatTextureOf(scene.linear);
    QUtils::TextureFloatInterface* quadratic = floatTextureOf(scene.quadratic);
    QUtils::TextureFloatInterface* placed = floatTextureOf(scene.placed);
    QUtils::TextureFloatInterface* noisy = floatTextureOf(scene.noisy);
    // Points spread over the grid (and, placed by a scale of 2, over the placed fluid).
    constexpr int batch = 4096;
    std::vector<QUtils::TracePoint> points(batch);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coord(-0.49, 0.49);
    // Points are drawn before the loop, which keeps the random generator out of the timings and
    // gives all four lookups the same positions.
    for (QUtils::TracePoint& p : points) p = QUtils::TracePoint(coord(random), coord(random), coord(random));
    double nsLinear = 0, nsQuadratic = 0, nsPlaced = 0, nsNoise = 0;
    long long batches = 0;
    long counted = 0;
    float sink = 0;
    // Returns the one shared context after overwriting its point, so the result is good only until
    // the next call of at.
    auto at = [&](int i) -> QUtils::QuilContext& {
        rc.shadePoint = points[size_t(i)];
        return rc;
    };
    for (auto _ : state) {
        const long before = allocations.load();
        // Counting is on just for the four timed passes, and the difference from before drops
        // whatever the global counter already held.
        countingAllocations = true;
        nsLinear += nsPerCall(batch, [&](int i) { sink += linear->getTexFloat(at(i)); });
        nsQuadratic += nsPerCall(batch, [&](int i) { sink += quadratic->getTexFloat(at(i)); });
        nsPlaced += nsPerCall(batch, [&](int i) { sink += placed->getTexFloat(at(i)); });
        nsNoise += nsPerCall(batch, [&](int i) { sink += noisy->getTexFloat(at(i)); });
        countingAllocations = false;
        counted += allocations.load() - before;
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    // Each sum gained one nsPerCall result per iteration, so dividing by the iterations gives the
    // mean; the ratios need no division because n cancels out.
    const double n = double(batches);
    state.counters["ns_linear"] = nsLinear / n;
    state.counters["ns_quadratic"] = nsQuadratic / n;
    state.counters["ratio_quadratic"] = nsQuadratic / nsLinear;
    state.counters["ns_placed"] = nsPlaced / n;
    state.counters["ns_placed_noise"] = nsNoise / n;
    state.counters["ratio_noise"] = nsNoise / nsPlaced;
    // Four passes of 4096 make 16384 calls per iteration.
    state.counters["allocs_per_sample"] = double(counted) / double(batches * 4 * batch);
}
// The time the library itself reports spans a whole iteration of all four passes; the counters
// hold the separate costs.
BENCHMARK(BM_MayaFluid)->Unit(benchmark::kMillisecond);

}  // namespace
