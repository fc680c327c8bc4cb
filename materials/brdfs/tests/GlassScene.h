// A glass sampler at a hit on the plane z = 0 (outward normal +z), with the render settings
// published in the stand-in renderer's sequence data, for tests of the glass samplers on
// their own.
#pragma once

#include <gtest/gtest.h>

#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/brdfs/common/GlassBRDFBase.h"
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
