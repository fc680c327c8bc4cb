// The diffuse BRDFs as the renderer drives them: quil_BRDFDiffuse.so loaded through the scene
// host, one plug-in made by name, its parameters set, render and frame begun, samplers asked
// for with the stand-in's shading contexts. The render settings are the test's own record in
// the sequence data, the light manager the core's scripted one.
#pragma once

#include <gtest/gtest.h>

#include "materials/brdfs/common/MyDiffuseBRDF.h"
#include "materials/brdfs/tests/BSDFPluginScene.h"
#include "qutils/LightManager.h"
#include "qutils/MaterialSettings.h"

namespace quiltest {

struct DiffuseBRDF : BSDFPluginScene {
    explicit DiffuseBRDF(const char* type = "BRDFDiffuse", const char* name = "diffuse")
        : BSDFPluginScene("BRDFDiffuse") {
        QUtils::QuilContext& sc = context();  // a hit on the plane z = 0 seen from above
        sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = QUtils::Vector(0.0f, 0.0f, 1.0f);
        sc.rayDir = QUtils::Vector(0.0f, 0.6f, -0.8f);
        QUtils::QuilSequenceData& sequence = host.getRenderer().sequence;
        sequence.addInterface(&settings, 0);
        sequence.globalLightManager = &lights;
        create(type, name);
    }
    ~DiffuseBRDF() {
        end();
        QUtils::QuilSequenceData& sequence = host.getRenderer().sequence;
        sequence.globalLightManager = nullptr;
        sequence.removeInterface(&settings);
    }
    // A sampler for the context, given back with release.
    QUtils::MyDiffuseBRDF* hit(int flags = 0) {
        return static_cast<QUtils::MyDiffuseBRDF*>(bsdfs->newBSDF(context(), flags));
    }
    void release(QUtils::MyDiffuseBRDF* s) { bsdfs->deleteBSDF(context(), s); }

    QUtils::MaterialSettings settings;
    QUtils::DefaultGlobalLightManager lights;
};

}  // namespace quiltest
