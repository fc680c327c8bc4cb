// The renderer's bidirectional sampler end to end on the stand-in box scene: the image after a
// frame's 100 passes against an independent forward path tracer over the same scene, the three
// modes, and one-thread determinism.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gi/engine/NewGIRenderer.h"
#include "qutils/ImageOutput.h"
#include "qutils/LightManager.h"
#include "qutils/PathSampling.h"
#include "qutils/SceneHost.h"
#include "qutils/StandInBoxScene.h"

namespace {

using namespace QUtils;

// The box scene on a stand-in renderer, rendered by a NewGIRenderer in the given mode.
struct BoxRender {
    BoxRender(int size, int threads, bool withLight = true) : paths(threads) {
        core.setThreadCount(threads);
        image.resize(size, size);
        core.sequence.outputImage = &image;
        core.sequence.defaultLightManager = &lights;
        core.sequence.pathSampling = &paths;
        lights.offersPhotonManager = 1;
        scene.attach(core, withLight ? &lights : nullptr, size, size);
    }

    // The store's pixel values after one frame (the renderer keeps its store in modes 1 and 3).
    std::vector<Color> render(int mode) {
        NewGIRenderer renderer;
        renderer.mode = mode;
        renderer.beginRender(&core);
        renderer.renderFrame(&core);
        renderer.endRender(&core);
        std::vector<Color> pixels;
        const GIImageStore* store = renderer.getImageStore();
        for (int i = 0; store && i < store->pixelCount(); i++) pixels.push_back(store->pixelValue(i));
        return pixels;
    }

    StandInRenderer core;
    StandInImageBuffer image;
    DefaultGlobalLightManager lights;
    PathSamplingSource paths;
    StandInBoxScene scene;
};

// A forward path tracer of its own over the scene's description: quads hit by plane tests, a
// pinhole camera from the frame, cosine-weighted bounces off the walls, a direct-light estimate
// at every wall hit (one point on the emitter) and the emitter's front counted where the camera
// sees it; paths of at most 9 vertices, the renderer's longest.
class ForwardTracer {
public:
    ForwardTracer(const StandInBoxScene& scene, const QuilFrameData& frame) : quads(scene.quads()), frame(frame) {
        for (const auto& q : quads)
            if (q.emission != Color()) emitter = &q;
    }

    // Mean radiance over the pixels [x0, x1) x [y0, y1), from n samples per pixel.
    Color blockMean(int x0, int y0, int x1, int y1, int n) {
        Color sum;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                for (int k = 0; k < n; k++) sum += radiance(x + next(), y + next());
        return sum / float((x1 - x0) * (y1 - y0) * n);
    }

private:
    double next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) * (1.0 / 9007199254740992.0);
    }

    struct Hit {
        double t;
        int quad;
    };

    Hit intersect(const double o[3], const double d[3]) const {
        Hit best{1e30, -1};
        for (size_t q = 0; q < quads.size(); q++) {
            const auto& Q = quads[q];
            const double n[3] = {Q.normal.x, Q.normal.y, Q.normal.z};
            const double dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
            if (std::fabs(dn) < 1e-12) continue;
            const double t = ((Q.corner.x - o[0]) * n[0] + (Q.corner.y - o[1]) * n[1] + (Q.corner.z - o[2]) * n[2]) / dn;
            if (t <= 1e-7 || t >= best.t) continue;
            const double p[3] = {o[0] + d[0] * t - Q.corner.x, o[1] + d[1] * t - Q.corner.y, o[2] + d[2] * t - Q.corner.z};
            const double a = (p[0] * Q.e1.x + p[1] * Q.e1.y + p[2] * Q.e1.z) / double(Q.e1.lengthSqr());
            const double b = (p[0] * Q.e2.x + p[1] * Q.e2.y + p[2] * Q.e2.z) / double(Q.e2.lengthSqr());
            if (a < 0.0 || a > 1.0 || b < 0.0 || b > 1.0) continue;
            best = Hit{t, int(q)};
        }
        return best;
    }

    Color radiance(double px, double py) {
        const double pixel = 2.0 * std::tan(double(frame.fov) / 2.0) / frame.region.width;
        const double cx = (px - 0.5 * frame.region.width) * pixel, cy = (0.5 * frame.region.height - py) * pixel;
        const Matrix& m = frame.cameraToWorld.m;
        double o[3] = {frame.cameraToWorld.offs.x, frame.cameraToWorld.offs.y, frame.cameraToWorld.offs.z};
        double d[3];
        for (int k = 0; k < 3; k++) d[k] = m.f[0][k] * cx + m.f[1][k] * cy - m.f[2][k];
        normalise(d);
        Color throughput(1.0f, 1.0f, 1.0f), result;
        for (int hits = 1; hits <= 8; hits++) {
            const Hit h = intersect(o, d);
            if (h.quad < 0) break;
            const auto& Q = quads[h.quad];
            const double n[3] = {Q.normal.x, Q.normal.y, Q.normal.z};
            if (Q.emission != Color()) {
                // Seen directly; after a bounce the emitter's light came by the direct estimate.
                if (hits == 1 && d[0] * n[0] + d[1] * n[1] + d[2] * n[2] < 0.0) result += Q.emission;
                break;
            }
            for (int k = 0; k < 3; k++) o[k] += d[k] * h.t;
            // The direct estimate makes a path of hits + 2 vertices.
            if (hits <= 7) result += throughput * Q.albedo * directLight(o, n);
            throughput *= Q.albedo;
            bounce(n, d);
        }
        return result;
    }

    // Light from the emitter at point p (normal n) per unit albedo: one point drawn on its area.
    Color directLight(const double p[3], const double n[3]) {
        const auto& E = *emitter;
        const double s = next(), t = next();
        const double q[3] = {E.corner.x + E.e1.x * s + E.e2.x * t, E.corner.y + E.e1.y * s + E.e2.y * t,
                             E.corner.z + E.e1.z * s + E.e2.z * t};
        double w[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        const double distanceSqr = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
        normalise(w);
        const double cosP = w[0] * n[0] + w[1] * n[1] + w[2] * n[2];
        const double cosE = -(w[0] * E.normal.x + w[1] * E.normal.y + w[2] * E.normal.z);
        if (cosP <= 0.0 || cosE <= 0.0) return Color();
        if (&quads[intersect(p, w).quad] != emitter) return Color();
        const double area = cross(E.e1, E.e2).length();
        return E.emission * float(cosP * cosE * area / (M_PI * distanceSqr));
    }

    static void normalise(double v[3]) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int k = 0; k < 3; k++) v[k] /= l;
    }

    // A cosine-weighted direction about n.
    void bounce(const double n[3], double d[3]) {
        const double r1 = next(), r2 = next();
        double a[3] = {std::fabs(n[0]) < 0.9 ? 1.0 : 0.0, std::fabs(n[0]) < 0.9 ? 0.0 : 1.0, 0.0};
        const double an = a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
        for (int k = 0; k < 3; k++) a[k] -= n[k] * an;
        normalise(a);
        const double b[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
        const double phi = 2.0 * M_PI * r2, s = std::sqrt(1.0 - r1), c = std::sqrt(r1);
        for (int k = 0; k < 3; k++) d[k] = a[k] * std::cos(phi) * s + b[k] * std::sin(phi) * s + n[k] * c;
    }

    const std::vector<StandInBoxScene::Quad>& quads;
    const QuilFrameData& frame;
    const StandInBoxScene::Quad* emitter = nullptr;
    uint64_t state = 12345;
};

Color blockOf(const std::vector<Color>& pixels, int width, int x0, int y0, int x1, int y1) {
    Color sum;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) sum += pixels[y * width + x];
    return sum / float((x1 - x0) * (y1 - y0));
}

// 16 x 16 pixels of 100 samples compared by quadrant (6400 samples of the renderer, 128000 of the
// reference in each): every quadrant's channels agree within 8% and the image's mean within 3%.
// The largest deviations seen are 4.5% (the quadrant that sees most of the emitter, whose
// coverage the pixel jitter estimates) and 1.2%. Beside the noise, a camera subpath's
// termination number depends only on the pixel's sample index, so over a frame's 100 passes long
// camera paths survive in steps of 1/100, which brightens light that came over many bounces by
// up to a few percent. One thread, so the renderer's numbers are the same on every run.
TEST(GIPathRender, BoxSceneAgreesWithAForwardPathTracer) {
    constexpr int size = 16, block = 8;
    BoxRender box(size, 1);
    const std::vector<Color> pixels = box.render(3);
    ASSERT_EQ(int(pixels.size()), size * size);
    ForwardTracer reference(box.scene, box.core.frame);
    Color gotTotal, wantTotal;
    for (int by = 0; by < size; by += block)
        for (int bx = 0; bx < size; bx += block) {
            const Color got = blockOf(pixels, size, bx, by, bx + block, by + block);
            const Color want = reference.blockMean(bx, by, bx + block, by + block, 2000);
            for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], want[c], 0.08f * want[c]) << bx << ", " << by << " channel " << c;
            gotTotal += got;
            wantTotal += want;
        }
    for (int c = 0; c < 3; c++) EXPECT_NEAR(gotTotal[c], wantTotal[c], 0.03f * wantTotal[c]) << "channel " << c;
}

TEST(GIPathRender, ModesOneTwoAndThreeRenderTheBox) {
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        BoxRender box(2, 2);
        box.render(mode);
        // The image buffer holds every mode's result (mode 2 drops its store).
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++) {
                const Color c = box.image.pixel(x, y);
                for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(c[k]));
                EXPECT_GT(c.r + c.g + c.b, 0.0f);
            }
    }
}

TEST(GIPathRender, OneThreadRendersTheSameImageTwice) {
    BoxRender box(8, 1);
    const std::vector<Color> first = box.render(3);
    const std::vector<Color> second = box.render(3);
    ASSERT_EQ(first.size(), 64u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(box.paths.outstanding(), 0);
    EXPECT_EQ(box.core.liveShadeContexts, 0);
}

TEST(GIPathRender, WithoutLightsEveryPixelIsBlackEvenWhereEmitterOrEnvironmentShow) {
    BoxRender box(8, 1, false);
    for (const Color& c : box.render(3)) EXPECT_EQ(c, Color());

    // No walls: every camera ray leaves the scene toward a white environment.
    BoxRender open(4, 1, false);
    open.core.collector.clearTriangles();
    open.core.environmentScript = [](const Vector&) { return Color(1.0f, 1.0f, 1.0f); };
    for (const Color& c : open.render(3)) EXPECT_EQ(c, Color());

    // With the light (whose surface is gone too) the environment shows with weight 1, and light
    // subpaths, whose first ray escapes, splat nothing.
    BoxRender lit(4, 1);
    lit.core.collector.clearTriangles();
    lit.core.environmentScript = [](const Vector&) { return Color(1.0f, 1.0f, 1.0f); };
    for (const Color& c : lit.render(3)) EXPECT_EQ(c, Color(1.0f, 1.0f, 1.0f));
}

}  // namespace
