// The glossy BRDFs as the renderer drives them: quil_BRDFBlinn.so loaded through the scene
// host, one plug-in made by name, its parameters set, render and frame begun, samplers asked
// for with the stand-in's shading contexts. The sampler's fields are read through the shared
// header; the render settings, lighting record and map registry are the test's own records in
// the sequence data.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "materials/brdfs/common/BlinnBSDF.h"
#include "materials/brdfs/common/SimpleBSDF.h"
#include "materials/brdfs/tests/BSDFPluginScene.h"
#include "qutils/IrradianceMap.h"
#include "qutils/LightingSettings.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneHost.h"

namespace quiltest {

struct GlossyBRDF : BSDFPluginScene {
    explicit GlossyBRDF(const char* type = "BRDFBlinn", int threads = 1) : BSDFPluginScene("BRDFBlinn", threads) {
        for (int t = 0; t < threads; ++t) {  // a hit on the plane z = 0 seen from above
            QUtils::QuilContext& sc = context(t);
            sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = QUtils::Vector(0.0f, 0.0f, 1.0f);
            sc.rayDir = QUtils::Vector(0.0f, 0.6f, -0.8f);
        }
        QUtils::QuilSequenceData& sequence = host.getRenderer().sequence;
        sequence.progress = &host.getRenderer().log;
        sequence.addInterface(&settings, 0);
        sequence.addInterface(&lighting, 0);
        sequence.addInterface(&registry, 0);
        create(type, "glossy");
    }
    ~GlossyBRDF() {
        end();
        registry.deleteMaps();
        QUtils::QuilSequenceData& sequence = host.getRenderer().sequence;
        sequence.removeInterface(&registry);
        sequence.removeInterface(&lighting);
        sequence.removeInterface(&settings);
    }
    // A sampler for the context; the test gives it back with release (or leaves it to render end).
    QUtils::BlinnBSDF* hit(QUtils::QuilContext& sc, int flags = 0) {
        return static_cast<QUtils::BlinnBSDF*>(bsdfs->newBSDF(sc, flags));
    }
    QUtils::BlinnBSDF* hit(int flags = 0) { return hit(context(), flags); }
    void release(QUtils::BlinnBSDF* s, int thread = 0) { bsdfs->deleteBSDF(context(thread), s); }
    // The pools of a BRDFBlinn (through its pooled base, whose type information this program has).
    const QUtils::SimpleBSDF<QUtils::BlinnBSDF>::Pools& blinnPools() const {
        return static_cast<QUtils::SimpleBSDF<QUtils::BlinnBSDF>*>(plugin)->samplerPools();
    }
    std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const auto& m : host.getRenderer().log.getMessages()) texts.push_back(m.text);
        return texts;
    }

    QUtils::MaterialSettings settings;
    QUtils::LightingSettings lighting;
    QUtils::IrradianceMapRegistry registry;
};

inline void expectColor(const QUtils::Color& got, const QUtils::Color& want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 1e-5f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5f) << what;
}

inline void expectVector(const QUtils::Vector& got, const QUtils::Vector& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

}  // namespace quiltest
