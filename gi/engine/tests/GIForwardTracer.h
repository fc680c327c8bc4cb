// An independent forward path tracer over the stand-in box scene, for the GI engine's
// end-to-end test and benchmark: it reads only the scene's description (quads, albedos, the
// emitter) and the frame's camera, and traces with code of its own.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "qutils/QuilRenderer.h"
#include "qutils/StandInBoxScene.h"

namespace GIPathFakes {

using namespace QUtils;

// A forward path tracer of its own over the scene's description: quads hit by plane tests, a
// pinhole camera from the frame, cosine-weighted bounces off the walls, a direct-light estimate
// at every wall hit (one point on the emitter) and the emitter's front counted where the camera
// sees it; paths of at most 9 vertices, the renderer's longest.
class GIForwardTracer {
public:
    GIForwardTracer(const StandInBoxScene& scene, const QuilFrameData& frame) : quads(scene.quads()), frame(frame) {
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

}  // namespace GIPathFakes
