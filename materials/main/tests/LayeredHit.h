// One hit of the main material as the core shades it: the library loaded through the scene
// host, a material of one reflection model with its parameters set by name, render and frame
// begun, a BSDF asked for at thread 0's context and one side of it set up with getBRDF. The
// context sees an up-facing surface with a hit record (hit ID 7), a scripted scene and
// recorder, the render settings record and a light manager.
#pragma once

#include <functional>

#include "MainMaterialScene.h"
#include "qutils/LightManager.h"

namespace quiltest {

inline void expectColor(const QUtils::Color& actual, const QUtils::Color& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

struct LayeredHit {
    explicit LayeredHit(int brdfType = 1) : sc(m.context()) {
        m.set("brdf_type", QUtils::ParamItem::fromInt(brdfType));
        m.renderer().sequence.addInterface(&settings, 0);
        m.renderer().sequence.defaultLightManager = &lights;
        record.hitID = 7;
        record.point = QUtils::TracePoint(1.0, 2.0, 3.0);
        sc.rayResult = &record;
        sc.hitInfo = record;
        sc.shadePoint = sc.secondHitPoint = record.point;
        sc.bumpedNormal = sc.geomNormal = QUtils::Vector(0.0f, 0.0f, 1.0f);
        sc.rayDir = QUtils::Vector(0.0f, 0.0f, -1.0f);
        sc.traceScript = &script;
        sc.recorder = &recorder;
    }
    ~LayeredHit() {
        if (bsdf) m.bsdfs->deleteBSDF(sc, bsdf);
        m.renderer().sequence.removeInterface(&settings);
        m.renderer().sequence.defaultLightManager = nullptr;
    }
    void set(const char* name, const QUtils::ParamItem& value) { m.set(name, value); }

    // The hit's BSDF (flags as newBSDF takes them); edit changes the filled record, after which
    // initHit runs again as it would after a fill with those values.
    QUtils::LayeredBRDFBase* element(int flags = 0, const std::function<void(QUtils::LayeredBRDFParams&)>& edit = {}) {
        if (!m.begun) m.begin();
        if (bsdf) m.bsdfs->deleteBSDF(sc, bsdf);
        bsdf = m.hit(sc, flags);
        if (bsdf && edit) {
            edit(bsdf->params);
            bsdf->initHit(sc);
        }
        return bsdf;
    }
    // The element with its side set up; null when it does not shade that side.
    QUtils::LayeredBRDFBase* shade(int side = 0, int flags = 0,
                                   const std::function<void(QUtils::LayeredBRDFParams&)>& edit = {}) {
        QUtils::LayeredBRDFBase* e = element(flags, edit);
        return e && e->getBRDF(side) ? e : nullptr;
    }
    // Layer i of the shaded side, as the core asks for it.
    QUtils::BRDFSampler* layer(int i) {
        QUtils::Color weight(1.0f, 1.0f, 1.0f);
        return bsdf ? bsdf->getSubBRDF(i, weight) : nullptr;
    }

    MainMaterial m;
    QUtils::QuilContext& sc;
    QUtils::IntersectionData record;
    QUtils::ListTraceScript script;
    QUtils::ListRecorder recorder;
    QUtils::MaterialSettings settings;
    QUtils::DefaultGlobalLightManager lights;
    QUtils::LayeredBRDFBase* bsdf = nullptr;
};

}  // namespace quiltest
