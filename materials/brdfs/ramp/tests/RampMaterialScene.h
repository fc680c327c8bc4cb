// The ramp material as the renderer drives it: quil_MtlRamp.so loaded through the scene host,
// one "MtlMayaRamp" made by name, its ramps and parameters set, render and frame begun, and
// samplers asked for with the stand-in's shading contexts. The pooled sampler is read through
// the shared header.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/brdfs/ramp/MayaRampBRDF.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneHost.h"

namespace quiltest {

// Keys of one ramp as parameter lists; values are colours, numbers or plug-ins.
struct RampKeys {
    std::vector<float> positions;
    std::vector<QUtils::ParamItem> values;
    std::vector<int> interpolations;
};

inline QUtils::ParamItem grey(float v) { return QUtils::ParamItem::fromAColor(QUtils::AColor(v, v, v, 1.0f)); }
inline QUtils::ParamItem rgb(float r, float g, float b) {
    return QUtils::ParamItem::fromAColor(QUtils::AColor(r, g, b, 1.0f));
}

struct RampMaterial {
    explicit RampMaterial(int threads = 1) {
        loaded = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_MtlRamp.so") != nullptr;
        host.getRenderer().setThreadCount(threads);
        plugin = host.createPlugin("MtlMayaRamp", "ramp");
        bsdfs = static_cast<QUtils::BSDFInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::BSDF));
        material = static_cast<QUtils::MaterialInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::Material));
        QUtils::QuilContext& sc = context();
        sc.bumpedNormal = sc.geomNormal = QUtils::Vector(0.0f, 0.0f, 1.0f);
        sc.rayDir = QUtils::Vector(0.0f, 0.0f, -1.0f);
    }
    ~RampMaterial() { end(); }
    void set(const char* name, const QUtils::ParamItem& value) { ASSERT_EQ(host.setParam(plugin, name, value), 1) << name; }
    // prefix "color", "transp", ... with the values list named "<prefix>_<valuesName>".
    void setRamp(const char* prefix, const RampKeys& keys, const char* valuesName = "colors") {
        const std::string p(prefix);
        set((p + "_positions").c_str(), QUtils::ParamItem::floatList(keys.positions));
        set((p + "_" + valuesName).c_str(), QUtils::ParamItem::list(keys.values));
        set((p + "_interpolations").c_str(), QUtils::ParamItem::intList(keys.interpolations));
    }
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
    QUtils::QuilContext& context(int thread = 0) { return *host.getRenderer().getShadeContext(thread); }
    QUtils::MayaRampBRDF* hit(QUtils::QuilContext& sc) {
        return static_cast<QUtils::MayaRampBRDF*>(bsdfs->newBSDF(sc, 1));
    }
    QUtils::MayaRampBRDF* hit() { return hit(context()); }
    void release(QUtils::MayaRampBRDF* bsdf, int thread = 0) { bsdfs->deleteBSDF(context(thread), bsdf); }
    QUtils::StandInRenderer& renderer() { return host.getRenderer(); }

    QUtils::SceneHost host;
    bool loaded = false;
    bool begun = false;
    Plugin* plugin = nullptr;
    QUtils::BSDFInterface* bsdfs = nullptr;
    QUtils::MaterialInterface* material = nullptr;
};

inline void expectColorNear(const QUtils::Color& actual, const QUtils::Color& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

}  // namespace quiltest
