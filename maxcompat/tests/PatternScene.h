// Helpers of the pattern-texture tests (gradient ramp, three-colour gradient, falloff, tiles):
// a scene whose mapped textures take their UVW from the fixture generator (the shading point's
// single-precision position), and reads of colours, bump vectors and outputs at a UVW point.
#pragma once

#include "maxcompat/tests/TexMaxScene.h"
#include "qutils/Parameters.h"

struct PatternScene : TexMaxScene {
    PatternScene() {
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtures.so");
        uvwgen = create("UVWGenFixture");
    }

    // A mapped texture of that type connected to the fixture generator.
    Plugin* mapped(const char* type) {
        Plugin* p = create(type);
        connect(p, "uvwgen", uvwgen);
        return p;
    }

    // A shading point at uvw with the footprint (du, 0, 0), (0, dv, 0).
    QUtils::QuilContext& at(float u, float v, float du = 0.0f, float dv = 0.0f) {
        QUtils::QuilContext& rc = context();
        rc.shadePointF = QUtils::Vector(u, v, 0.0f);
        rc.dPdx = QUtils::Vector(du, 0.0f, 0.0f);
        rc.dPdy = QUtils::Vector(0.0f, dv, 0.0f);
        return rc;
    }
    QUtils::AColor colorAt(Plugin* p, float u, float v) { return colorOf(p)->getTexColor(at(u, v)); }

    Plugin* uvwgen = nullptr;
};

// The interface a plug-in publishes under an output parameter.
inline PluginInterface* outputOf(PluginBase* p, const char* name) {
    QUtils::QuilPluginInterface* qp = QUtils::getQuilPluginInterface(p);
    return qp && qp->getParameterList() ? qp->getParameterList()->getOutputInterface(name) : nullptr;
}

inline QUtils::AColor grey(float t) { return QUtils::AColor(t, t, t, 1.0f); }
