// The diffuse BRDFs as the renderer drives them: quil_BRDFDiffuse.so loaded through the scene
// host, one plug-in made by name, its parameters set, render and frame begun, samplers asked
// for with the stand-in's shading contexts. The render settings are the test's own record in
// the sequence data, the light manager the core's scripted one.
#pragma once

#include <gtest/gtest.h>

#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/brdfs/common/MyDiffuseBRDF.h"
#include "qutils/LightManager.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneHost.h"

namespace quiltest {

struct DiffuseBRDF {
    explicit DiffuseBRDF(const char* type = "BRDFDiffuse", const char* name = "diffuse") {
        loaded = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFDiffuse.so") != nullptr;
        QUtils::QuilContext& sc = context();  // a hit on the plane z = 0 seen from above
        sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = QUtils::Vector(0.0f, 0.0f, 1.0f);
        sc.rayDir = QUtils::Vector(0.0f, 0.6f, -0.8f);
        QUtils::QuilSequenceData& sequence = host.getRenderer().sequence;
        sequence.addInterface(&settings, 0);
        sequence.globalLightManager = &lights;
        plugin = host.createPlugin(type, name);
        bsdfs = static_cast<QUtils::BSDFInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::BSDF));
    }
    ~DiffuseBRDF() {
        end();
        QUtils::QuilSequenceData& sequence = host.getRenderer().sequence;
        sequence.globalLightManager = nullptr;
        sequence.removeInterface(&settings);
    }
    void set(const char* name, const QUtils::ParamItem& value) { ASSERT_EQ(host.setParam(plugin, name, value), 1) << name; }
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
        begun = true;
    }
    void end() {
        if (!begun) return;
        host.frameEnd();
        host.renderEnd();
        begun = false;
    }
    QUtils::QuilContext& context() { return *host.getRenderer().getShadeContext(0); }
    // A sampler for the context, given back with release.
    QUtils::MyDiffuseBRDF* hit(int flags = 0) {
        return static_cast<QUtils::MyDiffuseBRDF*>(bsdfs->newBSDF(context(), flags));
    }
    void release(QUtils::MyDiffuseBRDF* s) { bsdfs->deleteBSDF(context(), s); }

    QUtils::SceneHost host;
    QUtils::MaterialSettings settings;
    QUtils::DefaultGlobalLightManager lights;
    bool loaded = false;
    bool begun = false;
    Plugin* plugin = nullptr;
    QUtils::BSDFInterface* bsdfs = nullptr;
};

}  // namespace quiltest
