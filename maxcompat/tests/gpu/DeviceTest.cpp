// The OpenCL texts run on a device (PoCL's CPU device here): the kernels' colours against the CPU
// colours over a grid of shading points, and the differences the texts document. Skipped when the
// machine has no OpenCL platform.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maxcompat/tests/PatternScene.h"
#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/gpu/KernelCompile.h"
#include "maxcompat/tests/gpu/OpenCLRunner.h"

using namespace QUtils;

namespace {

// The 24 points are fixed, so a failing index can be reproduced. The angle a runs from 0 to 6.21,
// almost a full turn of the normal, and b from -1 to 1.99. Neither vector passed to normalize can
// be zero: sin(a) and cos(a) never vanish together, and the view vector has z = -1.
std::vector<GPUPoint> grid() {
    std::vector<GPUPoint> points;
    for (int i = 0; i < 24; ++i) {
        const float a = 0.27f * float(i), b = 0.13f * float(i) - 1.0f;
        GPUPoint p;
        p.normal = normalize(Vector(std::sin(a), 0.4f * std::cos(b), std::cos(a)));
        p.viewDir = normalize(Vector(0.3f * std::cos(a), std::sin(b), -1.0f));
        // Height cycles through 0 to 120 while z falls from 40 to -167, so with the falloff's near
        // 10 and far 60 some points lie between the two distances and others beyond far, where
        // clamping matters.
        p.point = Vector(3.0f * std::sin(b), 20.0f * float(i % 7), 40.0f - 9.0f * float(i));
        // The derivatives are deliberately not unit length: the falloff text normalises them
        // itself. Their constant components keep them from being zero at i = 0.
        p.dDdx = Vector(0.01f, 0.002f * float(i), -0.003f);
        p.dDdy = Vector(-0.004f, 0.01f, 0.001f * float(i));
        points.push_back(p);
    }
    return points;
}

// Loads one grid point into the scene's context, so the CPU path sees the same inputs as the
// kernel. The returned reference is the scene's own context, which the next call overwrites, so
// evaluate the texture before moving to another point. The camera is not set here but in
// DeviceScene::run().
QuilContext& shadeAt(PatternScene& scene, const GPUPoint& p) {
    QuilContext& rc = scene.context();
    rc.rayDir = p.viewDir;
    rc.bumpedNormal = p.normal;
    rc.dDdx = p.dDdx;
    rc.dDdy = p.dDdy;
    rc.shadePoint = TracePoint(p.point.x, p.point.y, p.point.z);
    rc.shadeInstance = nullptr;
    return rc;
}

// Each texture's device colour against its CPU colour (filtering off) at every point, which the
// UVW fixture hands the CPU as the texture's coordinates.
void expectUVWColoursMatch(PatternScene& scene, const std::vector<Plugin*>& plugins, const GPUResult& out,
                           const std::vector<GPUPoint>& points) {
    // Results are indexed by texture first, then by point, so the plug-ins must be in the order in
    // which their texts were requested. Further rows after them are ignored, which lets a caller
    // append a texture with its own expectation.
    for (size_t k = 0; k < plugins.size(); ++k)
        for (size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "texture " << k << ", point " << i);
            QuilContext& rc = scene.context();
            rc.filterTextures = 0;
            rc.shadePointF = points[i].point;
            expectColorNear(out.results[k][i], colorOf(plugins[k])->getTexColor(rc), 1e-4f);
        }
}

// Call add() for every texture first, then run() once: run() appends to requests, so a second call
// would repeat the texts and shift the rows. Row k of the result belongs to plugins[k].
struct DeviceScene {
    PatternScene scene;
    std::vector<Plugin*> plugins;
    std::vector<std::string> requests;
    std::vector<GPUPoint> points = grid();
    const double camPos[3] = {1.0, -2.0, 5.0};

    // The distances and the index of refraction differ from the 0, 100 and 1.6 that an unset
    // plug-in writes into its text, so a text that ignored these parameters would give other
    // colours in types 4 and 2.
    Plugin* add(int type, int direction, int extrapolate = 0) {
        Plugin* p = scene.create("TexFalloff");
        scene.setInt(p, "type", type);
        scene.setInt(p, "direction_type", direction);
        scene.setInt(p, "dist_extrapolate", extrapolate);
        scene.setFloat(p, "dist_near", 10.0f);
        scene.setFloat(p, "dist_far", 60.0f);
        scene.setFloat(p, "fresnel_ior", 1.45f);
        plugins.push_back(p);
        return p;
    }
    GPUResult run() {
        // Both paths must measure distance from the same camera: the CPU takes it from the frame,
        // the kernels from the camPos passed to runOnDevice.
        scene.host.getRenderer().frame.cameraPos = TracePoint(camPos[0], camPos[1], camPos[2]);
        scene.begin();
        ShaderSource functions;
        OCLData data;
        for (Plugin* p : plugins) {
            // A fresh source for each plug-in keeps one request per texture. The shared functions
            // object stays empty, while data gathers across all plug-ins.
            ShaderSource text;
            // ASSERT_EQ cannot be used in a function that returns a value. After a failure the
            // text is still pushed, so the row numbers stay aligned.
            EXPECT_EQ(gpuOf(p)->getSource("color", "r", "OCL", text, data), 1);
            requests.push_back(text.text());
        }
        return runOnDevice(requests, functions, data, points, camPos);
    }
};

TEST(TexFalloffDevice, ColoursMatchTheCPU) {
    std::string why;
    if (!openCLAvailable(&why)) GTEST_SKIP() << why;
    DeviceScene d;
    // Types 3 and 5 have no formula of their own in the text, and directions 2 to 6 belong to the
    // next test, where the two paths differ.
    for (int type : {0, 1, 2, 4})
        for (int direction : {0, 1, 7, 8, 9}) d.add(type, direction);
    // Without the clamp the blend leaves 0 to 1. The last point is about 177 from the camera, so
    // it gets (177 - 60) / (10 - 60), about -2.34, where the clamped texture gets 0.
    d.add(4, 0, 1);  // extrapolated distance
    const GPUResult out = d.run();
    ASSERT_EQ(out.error, "");
    for (size_t k = 0; k < d.plugins.size(); ++k)
        for (size_t i = 0; i < d.points.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "texture " << k << ", point " << i);
            expectColorNear(out.results[k][i], colorOf(d.plugins[k])->getTexColor(shadeAt(d.scene, d.points[i])), 1e-4f);
        }
}

// Explicit and object directions are zero on the GPU (towards/away 0.5, perpendicular 1), and viewY
// keeps the sign of the derivative, so towards/away gives 1 minus the CPU value.
TEST(TexFalloffDevice, DocumentedDifferences) {
    std::string why;
    if (!openCLAvailable(&why)) GTEST_SKIP() << why;
    DeviceScene d;
    // Each direction adds type 0 and then type 1, so even rows are towards/away and odd rows
    // perpendicular; the check below relies on this. With a zero direction the dot product is 0,
    // giving 0.5 - 0 and 1 - 0.
    for (int direction : {3, 4, 5, 6}) {
        d.add(0, direction);
        d.add(1, direction);
    }
    // This must be added last: the loop over k stops one short of the end, and results.back()
    // reads this row.
    Plugin* viewY = d.add(0, 2);
    const GPUResult out = d.run();
    ASSERT_EQ(out.error, "");
    for (size_t i = 0; i < d.points.size(); ++i) {
        SCOPED_TRACE(i);
        for (size_t k = 0; k + 1 < d.plugins.size(); ++k)
            expectColorNear(out.results[k][i], grey(k % 2 == 0 ? 0.5f : 1.0f), 1e-6f);
        // A reversed direction flips the sign of the dot product. For 0.4 one path gives 0.5 - 0.2
        // = 0.3 and the other 0.7, which add up to 1. The default black and white make the colour
        // equal to the blend, so red is enough.
        const float cpu = colorOf(viewY)->getTexColor(shadeAt(d.scene, d.points[i])).color.r;
        expectColorNear(out.results.back()[i], grey(1.0f - cpu), 1e-4f);
    }
}

// Linear and radial, with and without noise, colours from constant sub-textures that emit text;
// an unconnected colour stays (0, 0, 0, 0) on the device where the CPU uses black or white.
TEST(TexGradientDevice, ColoursMatchTheCPU) {
    std::string why;
    if (!openCLAvailable(&why)) GTEST_SKIP() << why;
    PatternScene scene;
    Plugin* uvw = scene.create("TexMaxFixtureUVW");
    const AColor constants[3] = {{1, 0.5f, 0.25f, 1}, {0.2f, 0.4f, 0.6f, 0.5f}, {0, 0.1f, 0.3f, 1}};
    Plugin* colors[3];
    for (int i = 0; i < 3; ++i) {
        colors[i] = scene.create("TexMaxFixtureGPUColor");
        scene.setAColor(colors[i], "color", constants[i]);
    }
    std::vector<Plugin*> plugins;
    for (int type = 0; type < 2; ++type)
        for (int noise = -1; noise < 3; ++noise) {
            Plugin* p = scene.create("TexGradient");
            scene.connect(p, "uvwgen", uvw);
            for (int i = 0; i < 3; ++i) scene.connect(p, i == 0 ? "color1" : i == 1 ? "color2" : "color3", colors[i]);
            scene.setInt(p, "type", type);
            scene.setFloat(p, "middle", 0.4f);
            if (noise >= 0) {
                scene.setInt(p, "noise_type", noise);
                scene.setFloat(p, "noise_amount", 0.35f);
                scene.setFloat(p, "noise_size", 3.0f);
                scene.setFloat(p, "noise_phase", 0.3f);
                scene.setFloat(p, "noise_iterations", 2.5f);
                scene.setFloat(p, "noise_low", 0.2f);
                scene.setFloat(p, "noise_high", 0.9f);
                scene.setFloat(p, "noise_smooth", 0.3f);
            }
            // Ids 1 to 8 here and 99 below keep the instances distinct, since their texts and
            // functions go into one program.
            p->setInstanceID(uint64_t(plugins.size() + 1));
            plugins.push_back(p);
        }
    // This one stays out of plugins because its device colour is meant to differ from the CPU's.
    Plugin* bare = scene.create("TexGradient");
    scene.connect(bare, "uvwgen", uvw);
    bare->setInstanceID(99);
    scene.begin();
    std::vector<GPUPoint> points;
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j) {
            GPUPoint p;
            // The offsets keep the points off round tenths and push the grid slightly past the
            // unit square: x runs from -0.013 to 0.987, y from 0.007 to 1.007.
            p.point = Vector(0.1f * float(i) - 0.013f, 0.1f * float(j) + 0.007f, 0.0f);
            points.push_back(p);
        }
    ShaderSource functions;
    OCLData data;
    std::vector<std::string> requests = collectTexts(plugins, {"color"}, functions, data);
    // Appended after the others and into the same functions and data, so its row is results.back()
    // and the first eight still match plugins.
    requests.push_back(collectTexts({bare}, {"color"}, functions, data)[0]);
    const double camPos[3] = {0, 0, 0};
    const GPUResult out = runOnDevice(requests, functions, data, points, camPos);
    ASSERT_EQ(out.error, "");
    expectUVWColoursMatch(scene, plugins, out, points);
    // Compared exactly, as an untouched zero needs no tolerance.
    for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(out.results.back()[i], AColor(0, 0, 0, 0)) << i;
}

// The wrapper without flips shows the wrapped texture's colour on both paths.
TEST(TexNormalMapFlipDevice, ColourMatchesTheCPU) {
    std::string why;
    if (!openCLAvailable(&why)) GTEST_SKIP() << why;
    PatternScene scene;
    Plugin* wrapper = scene.create("TexNormalMapFlip");
    Plugin* texmap = scene.create("TexMaxFixtureGPUColor");
    scene.setAColor(texmap, "color", AColor(0.3f, 0.6f, 0.9f, 1));
    scene.connect(wrapper, "texmap", texmap);
    scene.begin();
    ShaderSource text;
    OCLData data;
    ASSERT_EQ(gpuOf(wrapper)->getSource("color", "r", "OCL", text, data), 1);
    const double camPos[3] = {0, 0, 0};
    // One default point is enough, because the wrapped colour is constant.
    const GPUResult out = runOnDevice({text.text()}, ShaderSource(), data, std::vector<GPUPoint>(1), camPos);
    ASSERT_EQ(out.error, "");
    expectColorNear(out.results[0][0], colorOf(wrapper)->getTexColor(scene.context()), 1e-6f);
}

// Every noise type (3 is unknown: 0 before the thresholds) with thresholds inside 0 to 1, not
// ordered, and below 0, at several phases and octave counts (below -3 the frame's average), the
// colours from constant sub-textures that emit text; filtering off on the CPU.
TEST(TexNoiseMaxDevice, ColoursMatchTheCPU) {
    std::string why;
    if (!openCLAvailable(&why)) GTEST_SKIP() << why;
    PatternScene scene;
    Plugin* uvw = scene.create("TexMaxFixtureUVW");
    Plugin* colors[2];
    const AColor constants[2] = {{1, 0.5f, 0.25f, 1}, {0.2f, 0.4f, 0.6f, 0.5f}};
    for (int i = 0; i < 2; ++i) {
        colors[i] = scene.create("TexMaxFixtureGPUColor");
        scene.setAColor(colors[i], "color", constants[i]);
    }
    // Index k picks the threshold pair directly, while phase and octave count are shifted by the
    // type below.
    struct Thresholds {
        float low, high;
    } const thresholds[] = {{0.0f, 1.0f}, {0.3f, 0.7f}, {0.6f, 0.4f}, {-0.2f, 0.5f}};
    const float phases[] = {0.0f, 1.25f, -0.7f, 3.5f};
    const float iterations[] = {3.0f, 2.5f, 0.5f, -4.0f};
    std::vector<Plugin*> plugins;
    for (int type = 0; type < 4; ++type)
        for (int k = 0; k < 4; ++k) {
            Plugin* p = scene.create("TexNoiseMax");
            scene.connect(p, "uvwgen", uvw);
            scene.connect(p, "color1", colors[0]);
            scene.connect(p, "color2", colors[1]);
            scene.setInt(p, "type", type);
            scene.setFloat(p, "size", 0.75f);
            scene.setFloat(p, "low", thresholds[k].low);
            scene.setFloat(p, "high", thresholds[k].high);
            // For a fixed type, k from 0 to 3 meets each phase and each octave count once, but in
            // other pairings from type to type. Type 1 with k = 0 uses phase 1.25 and 0.5
            // iterations, where type 0 uses 0 and 3.
            scene.setFloat(p, "phase", phases[(k + type) % 4]);
            scene.setFloat(p, "iterations", iterations[(k + 2 * type) % 4]);
            plugins.push_back(p);
        }
    Plugin* bare = scene.create("TexNoiseMax");  // black and white
    scene.connect(bare, "uvwgen", uvw);
    scene.setInt(bare, "type", 2);
    // Unlike the bare gradient, this one joins the CPU comparison.
    plugins.push_back(bare);
    scene.begin();
    std::vector<GPUPoint> points;
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) {
            GPUPoint p;
            // i * j % 5 is (i * j) % 5, so z takes steps from -0.3 to 0.22. The x range of -1.1 to
            // 1.86 covers negative coordinates too.
            p.point = Vector(0.37f * float(i) - 1.1f, 0.29f * float(j) + 0.05f, 0.13f * float(i * j % 5) - 0.3f);
            points.push_back(p);
        }
    ShaderSource functions;
    OCLData data;
    const std::vector<std::string> requests = collectTexts(plugins, {"color"}, functions, data);
    const double camPos[3] = {0, 0, 0};
    const GPUResult out = runOnDevice(requests, functions, data, points, camPos);
    ASSERT_EQ(out.error, "");
    expectUVWColoursMatch(scene, plugins, out, points);
}

}  // namespace
