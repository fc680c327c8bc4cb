// BRDFSSS2 as the renderer drives it: quil_BRDFSSS2.so loaded through the scene host, one
// plug-in made by name, its parameters set, render and frame begun, samplers asked for with
// the stand-in's shading contexts. The light manager is the core's scripted one; the map
// registry is the test's own record in the sequence data. The sampler's fields are read
// through the library's headers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "materials/brdfs/sss/BRDFSSS2.h"
#include "materials/brdfs/sss/FastSSS2BSDF.h"
#include "materials/brdfs/tests/BSDFPluginScene.h"
#include "qutils/IrradianceMap.h"
#include "qutils/LightManager.h"
#include "qutils/QuilRenderer.h"

namespace quiltest {

// A camera hit on the plane z = 0 at the origin, seen from (0, -6, 8) (t = 10).
inline void cameraHit(QUtils::QuilContext& sc) {
    sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = QUtils::Vector(0.0f, 0.0f, 1.0f);
    sc.rayDir = QUtils::Vector(0.0f, 0.6f, -0.8f);
    sc.rayOrigin = QUtils::TracePoint(0.0, -6.0, 8.0);
    sc.hitDistance = 10.0;
    sc.shadePoint = QUtils::TracePoint();
    sc.shadePointF = QUtils::Vector();
    sc.rayFlags = QUtils::QuilContext::RAY_CAMERA;
    sc.rayType = 0;
    sc.giDepth = 0;
    sc.backSide = 0;
    sc.dPdx = sc.dPdy = QUtils::Vector();
    sc.filterColor = QUtils::Color(1.0f, 1.0f, 1.0f);
}

struct SSSMaterial : BSDFPluginScene {
    // One plug-in of the library, BRDFSSS2 unless type names the other one.
    explicit SSSMaterial(int threads = 1, const char* type = "BRDFSSS2") : BSDFPluginScene("BRDFSSS2", threads) {
        for (int t = 0; t < threads; ++t) cameraHit(context(t));
        QUtils::QuilSequenceData& sequence = host.getRenderer().sequence;
        sequence.addInterface(&registry, 0);
        sequence.globalLightManager = &lights;
        create(type, "sss");
    }
    ~SSSMaterial() {
        end();
        registry.deleteMaps();
        QUtils::QuilSequenceData& sequence = host.getRenderer().sequence;
        sequence.globalLightManager = nullptr;
        sequence.removeInterface(&registry);
        if (units) sequence.removeInterface(units);
        delete units;
    }
    // Publishes a units record (before begin).
    void setMetersScale(double metersScale) {
        units = new QUtils::UnitsInfo(metersScale);
        host.getRenderer().sequence.addInterface(units, 0);
    }
    QUtils::BRDFSSS2& material() { return *static_cast<QUtils::BRDFSSS2*>(plugin); }
    const QUtils::SSSPrepassMap& profile() { return material().getPrepass(); }
    QUtils::FastSSS2BSDF* hit(QUtils::QuilContext& sc) {
        return static_cast<QUtils::FastSSS2BSDF*>(bsdfs->newBSDF(sc, 0));
    }
    QUtils::FastSSS2BSDF* hit() { return hit(context()); }
    void release(QUtils::FastSSS2BSDF* s, int thread = 0) { bsdfs->deleteBSDF(context(thread), s); }
    void addLight(const QUtils::Vector& dir, const QUtils::Color& c, float probability = 1e18f) {
        lights.addLight({dir, c, c, probability, 1});
    }

    QUtils::IrradianceMapRegistry registry;
    QUtils::DefaultGlobalLightManager lights;
    QUtils::UnitsInfo* units = nullptr;
};

// The dipole's diffuse reflectance of reduced albedo a (A from the diffuse Fresnel term), and
// with the single-scattering albedo of a medium of that reduced albedo added (F, g).
inline double dipoleReflectance(double a, double A) {
    const double s = std::sqrt(3.0 * (1.0 - a));
    return 0.5 * a * (1.0 + std::exp(-4.0 / 3.0 * A * s)) * std::exp(-s);
}
inline double totalReflectance(double a, double A, double F, double g) {
    return dipoleReflectance(a, A) + F * a / (a + (1.0 - a) * (1.0 - g));
}

inline void expectColorNear(const QUtils::Color& got, const QUtils::Color& want, float tolerance,
                            const std::string& what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

}  // namespace quiltest
