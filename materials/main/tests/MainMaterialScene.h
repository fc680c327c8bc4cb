// The main material as the renderer drives it: its library loaded through the scene host, one
// plug-in made by name, its parameters set, render and frame begun, and BSDFs asked for with the
// stand-in's shading contexts. The pooled BRDF's record is read through the shared header.
#pragma once

#include <gtest/gtest.h>

#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/RTMtlInterface.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneHost.h"

namespace quiltest {

struct MainMaterial {
    explicit MainMaterial(int threads = 1) {
        loaded = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFQuilMtl.so") != nullptr;
        host.getRenderer().setThreadCount(threads);
        plugin = host.createPlugin("BRDFQuilMtl", "mtl");
        bsdfs = static_cast<QUtils::BSDFInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::BSDF));
        gpu = static_cast<QUtils::RTMtlInterface*>(PluginBase::getInterface(plugin, QUtils::RTMtlInterface::ID));
    }
    ~MainMaterial() {
        if (begun) {
            host.frameEnd();
            host.renderEnd();
        }
    }
    void set(const char* name, const QUtils::ParamItem& value) {
        ASSERT_EQ(host.setParam(plugin, name, value), 1) << name;
    }
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
        begun = true;
    }
    QUtils::QuilContext& context(int thread = 0) { return *host.getRenderer().getShadeContext(thread); }
    QUtils::LayeredBRDFBase* hit(QUtils::QuilContext& sc, int flags = 0) {
        return static_cast<QUtils::LayeredBRDFBase*>(bsdfs->newBSDF(sc, flags));
    }
    // The record of one hit at thread 0's context, given back at once.
    QUtils::LayeredBRDFParams record(int flags = 0) {
        QUtils::QuilContext& sc = context();
        QUtils::LayeredBRDFBase* bsdf = hit(sc, flags);
        EXPECT_NE(bsdf, nullptr);
        if (!bsdf) return QUtils::LayeredBRDFParams();
        const QUtils::LayeredBRDFParams params = bsdf->params;
        bsdfs->deleteBSDF(sc, bsdf);
        return params;
    }
    QUtils::StandInRenderer& renderer() { return host.getRenderer(); }

    QUtils::SceneHost host;
    bool loaded = false;
    bool begun = false;
    Plugin* plugin = nullptr;
    QUtils::BSDFInterface* bsdfs = nullptr;
    QUtils::RTMtlInterface* gpu = nullptr;
};

}  // namespace quiltest
