// The glass samplers at a hit on the plane z = 0 (outward normal +z) seen from above: on their
// own (GlassHit, the render settings published in the stand-in renderer's sequence data) and
// through the plug-ins of quil_BRDFGlass.so (GlassPlugin).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/brdfs/common/GlassBRDF.h"
#include "materials/brdfs/common/GlossyGlassBRDF.h"
#include "materials/brdfs/tests/BSDFPluginScene.h"
#include "qutils/IrradianceMap.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneHost.h"

namespace quiltest {

struct GlassHit {
    GlassHit() {
        host.getRenderer().sequence.addInterface(&settings, 0);
        sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = QUtils::Vector(0.0f, 0.0f, 1.0f);
        sc.rayDir = QUtils::Vector(0.0f, 0.6f, -0.8f);
        sc.traceScript = &script;
        sc.recorder = &recorder;
    }
    ~GlassHit() { host.getRenderer().sequence.removeInterface(&settings); }
    // Turns the hit into one on the back of the surface: the ray leaves through it, and the
    // context's normals face the ray.
    void fromInside() {
        sc.rayDir = QUtils::Vector(0.0f, 0.6f, 0.8f);
        sc.backSide = 1;
        sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = QUtils::Vector(0.0f, 0.0f, -1.0f);
    }

    QUtils::SceneHost host;
    QUtils::MaterialSettings settings;
    QUtils::QuilContext& sc = *host.getRenderer().getShadeContext(0);
    QUtils::ListTraceScript script;
    QUtils::ListRecorder recorder;
    QUtils::GlassInputs in;
};

}  // namespace quiltest

namespace quiltest {

// A glass plug-in of quil_BRDFGlass.so as the renderer drives it, at a hit on the plane z = 0
// seen from above; the render settings and the map registry are the test's own records.
struct GlassPlugin : BSDFPluginScene {
    explicit GlassPlugin(const char* type = "BRDFGlass") : BSDFPluginScene("BRDFGlass") {
        QUtils::QuilContext& sc = context();
        sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = QUtils::Vector(0.0f, 0.0f, 1.0f);
        sc.rayDir = QUtils::Vector(0.0f, 0.6f, -0.8f);
        QUtils::QuilSequenceData& sequence = host.getRenderer().sequence;
        sequence.progress = &host.getRenderer().log;
        sequence.addInterface(&settings, 0);
        sequence.addInterface(&registry, 0);
        create(type, "glass");
    }
    ~GlassPlugin() {
        end();
        registry.deleteMaps();
        QUtils::QuilSequenceData& sequence = host.getRenderer().sequence;
        sequence.removeInterface(&registry);
        sequence.removeInterface(&settings);
    }
    template <class T = QUtils::GlassBRDF>
    T* hit(int flags = 0) {
        return static_cast<T*>(static_cast<QUtils::GlassBRDFBase*>(bsdfs->newBSDF(context(), flags)));
    }
    QUtils::GlossyGlassBRDF* frostedHit() { return hit<QUtils::GlossyGlassBRDF>(); }
    void release(QUtils::BSDFSampler* s) { bsdfs->deleteBSDF(context(), s); }
    int countMessages(const std::string& text) {
        int n = 0;
        for (const auto& m : host.getRenderer().log.getMessages()) n += m.text == text ? 1 : 0;
        return n;
    }

    QUtils::MaterialSettings settings;
    QUtils::IrradianceMapRegistry registry;
};

}  // namespace quiltest
