// The ramp material as the renderer drives it: quil_MtlRamp.so loaded through the scene host,
// one "MtlMayaRamp" made by name, its ramps and parameters set, render and frame begun, and
// samplers asked for with the stand-in's shading contexts. The pooled sampler is read through
// the shared header.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "materials/brdfs/ramp/MayaRampBRDF.h"
#include "materials/brdfs/tests/BSDFPluginScene.h"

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

struct RampMaterial : BSDFPluginScene {
    explicit RampMaterial(int threads = 1) : BSDFPluginScene("MtlRamp", threads) {
        create("MtlMayaRamp", "ramp");
        material = static_cast<QUtils::MaterialInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::Material));
        QUtils::QuilContext& sc = context();
        sc.bumpedNormal = sc.geomNormal = QUtils::Vector(0.0f, 0.0f, 1.0f);
        sc.rayDir = QUtils::Vector(0.0f, 0.0f, -1.0f);
    }
    // prefix "color", "transp", ... with the values list named "<prefix>_<valuesName>".
    void setRamp(const char* prefix, const RampKeys& keys, const char* valuesName = "colors") {
        const std::string p(prefix);
        set((p + "_positions").c_str(), QUtils::ParamItem::floatList(keys.positions));
        set((p + "_" + valuesName).c_str(), QUtils::ParamItem::list(keys.values));
        set((p + "_interpolations").c_str(), QUtils::ParamItem::intList(keys.interpolations));
    }
    QUtils::MayaRampBRDF* hit(QUtils::QuilContext& sc) {
        return static_cast<QUtils::MayaRampBRDF*>(bsdfs->newBSDF(sc, 1));
    }
    QUtils::MayaRampBRDF* hit() { return hit(context()); }
    void release(QUtils::MayaRampBRDF* bsdf, int thread = 0) { bsdfs->deleteBSDF(context(thread), bsdf); }
    QUtils::StandInRenderer& renderer() { return host.getRenderer(); }

    QUtils::MaterialInterface* material = nullptr;
};

inline void expectColorNear(const QUtils::Color& actual, const QUtils::Color& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

}  // namespace quiltest
