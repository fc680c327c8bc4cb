// The wrapper materials as the renderer drives them: quil_MtlWrapper.so loaded through the
// scene host, one wrapper made by name around a scripted base material, scripted lights and
// traces, render and frame begun, and shading asked for with the stand-in's contexts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>

#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/brdfs/wrapper/MtlWrapper.h"
#include "qutils/Fragment.h"
#include "qutils/LightManager.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneHost.h"

namespace quiltest {

// The base sampler: its own BRDF for both sides.
struct BaseSampler : QUtils::BSDFSampler, QUtils::BRDFSampler {
    // The side is ignored, so a test can tell that this BRDF was handed out by comparing it with
    // the sampler's address.
    QUtils::BRDFSampler* getBRDF(int) override { return this; }
    // Returns a constant and leaves both light colours as they were, unlike the matte sampler,
    // which attenuates the light.
    QUtils::Color eval(const QUtils::QuilContext&, const QUtils::Vector&, QUtils::Color&, QUtils::Color&, float,
                       int) override {
        return QUtils::Color(0.5f, 0.5f, 0.5f);
    }
    void multiplyLight(float) override {}
};

// A base material whose shading writes `result`, adds `reflection` and `refraction` to channel
// aliases 102 and 103 of the context's fragment and takes one fragment from the context's list;
// its BSDFs and GPU source calls are counted.
class BaseMaterial : public PluginBase,
                     public QUtils::MaterialInterface,
                     public QUtils::BSDFInterface,
                     public QUtils::RTMtlInterface {
public:
    // The class has several interface bases, so each cast picks the part that belongs to the ID.
    // Clearing gpu makes the object look like a material without the GPU interface, since the
    // request then goes to PluginBase.
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == InterfaceIDs::Material) return static_cast<MaterialInterface*>(this);
        if (id == InterfaceIDs::BSDF) return static_cast<BSDFInterface*>(this);
        if (id == RTMtlInterface::ID && gpu) return static_cast<RTMtlInterface*>(this);
        return PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    // Overwrites the whole result but only adds to the fragment, so contents already in its
    // channels stay. Both the fragment and the list may be null.
    int shade(QUtils::QuilContext& sc) override {
        ++shades;
        sc.mtlResult = result;
        if (sc.fragment) {
            sc.fragment->addToChannel(102, reflection);
            sc.fragment->addToChannel(103, refraction);
        }
        // The fragment is not kept or released here; the caller that supplied the list has to get
        // it back, which tests check through the manager's getNumOut.
        if (sc.fragments) sc.fragments->newFragment();
        return 1;
    }
    // An arbitrary value that shows whether a return value was passed through.
    int shadeExtra(QUtils::QuilContext&) override { return 7; }
    // Hands out the same sampler each time, which works across threads because it has no state.
    // Only the count tells calls apart.
    QUtils::BSDFSampler* newBSDF(QUtils::QuilContext&, int) override {
        ++bsdfsOut;
        return &sampler;
    }
    // A pointer other than the own sampler does not lower the count, so a wrong or missing delete
    // leaves bsdfsOut above zero.
    void deleteBSDF(QUtils::QuilContext&, QUtils::BSDFSampler* bsdf) override {
        if (bsdf == &sampler) --bsdfsOut;
    }
    int emitShaderSource(const char* item, const char*, const char*, QUtils::ShaderSource&,
                         QUtils::OCLData&) override {
        // Keeps the pointer and not a copy of the text, so the caller's string must still exist
        // when a test reads it.
        lastItem = item;
        return 5;
    }

    // Set by the test before shading starts; render threads then only read it.
    QUtils::QuilContext::MaterialResult result;
    QUtils::Color reflection, refraction;
    BaseSampler sampler;
    // Atomic because several render threads shade and create BSDFs on the one base material.
    std::atomic<int> shades{0}, bsdfsOut{0};
    bool gpu = true;
    const char* lastItem = nullptr;
};

inline QUtils::Color grey(float v) { return QUtils::Color(v, v, v); }

// A test constructs this, sets parameters and lights, calls begin, shades, and leaves end to the
// destructor. The renderer's sequence and contexts hold addresses of members here, so the object
// must stay where it was built.
struct Wrapper {
    explicit Wrapper(const char* type = "MtlWrapper", int threads = 1) {
        loaded = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_MtlWrapper.so") != nullptr;
        // The thread count is set before the contexts are fetched, because the loop at the end
        // prepares one context per thread.
        host.getRenderer().setThreadCount(threads);
        QUtils::QuilSequenceData& sequence = host.getRenderer().sequence;
        sequence.defaultLightManager = &lights;
        sequence.addInterface(&settings, 0);
        plugin = host.createPlugin(type, "wrapper");
        material = static_cast<QUtils::MaterialInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::Material));
        bsdfs = static_cast<QUtils::BSDFInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::BSDF));
        set("base_material", QUtils::ParamItem::fromPlugin(&base));
        for (int t = 0; t < threads; ++t) prepare(context(t));
    }
    ~Wrapper() {
        // The frame and render end while base, lights and settings still exist. The settings are
        // then taken out of the sequence, because host is declared first and so destroyed last,
        // after the settings are gone.
        end();
        host.getRenderer().sequence.removeInterface(&settings);
    }
    // A camera ray hitting the plane z = 0 from above; the background script answers `behind`.
    void prepare(QUtils::QuilContext& sc) {
        sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = QUtils::Vector(0.0f, 0.0f, 1.0f);
        // Unit length and pointing down. Mirrored about +z it becomes (0, 0.6, 0.8), the direction
        // the mirror ray tests expect.
        sc.rayDir = QUtils::Vector(0.0f, 0.6f, -0.8f);
        sc.rayFlags = QUtils::QuilContext::RAY_CAMERA;
        sc.traceScript = &traces;
        sc.recorder = &recorder;
    }
    void set(const char* name, const QUtils::ParamItem& value) {
        // A fatal assertion leaves only this function, so after a failed set the test runs on and
        // the printed name tells which parameter was refused.
        ASSERT_EQ(host.setParam(plugin, name, value), 1) << name;
    }
    void setBool(const char* name, bool v) { set(name, QUtils::ParamItem::fromBool(v)); }
    void setFloat(const char* name, float v) { set(name, QUtils::ParamItem::fromFloat(v)); }
    void background(const QUtils::Color& c) {
        QUtils::TraceAnswer a;
        a.color = c;
        // Replaces the whole list of answers, including those a derived scene put there.
        traces.answers = {a};
    }
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
        begun = true;
    }
    void end() {
        // Does nothing without a matching begin or on a second call, so the destructor can call it
        // in any state.
        if (!begun) return;
        host.frameEnd();
        host.renderEnd();
        begun = false;
    }
    // The context belongs to the renderer and keeps what a test writes into it. Pointers to a
    // test's local objects must be cleared before those objects go away.
    QUtils::QuilContext& context(int thread = 0) { return *host.getRenderer().getShadeContext(thread); }
    QUtils::QuilContext::MaterialResult shade(QUtils::QuilContext& sc) {
        material->shade(sc);
        // Returned by value, so a later shade on the same context does not change a result already
        // taken.
        return sc.mtlResult;
    }
    QUtils::QuilContext::MaterialResult shade() { return shade(context()); }
    // An unchecked downcast: it holds only when the plug-in was created and its type is MtlWrapper
    // or derives from it.
    QUtils::MtlWrapper& wrapper() { return *static_cast<QUtils::MtlWrapper*>(plugin); }

    // Declared first so that it is destroyed after the members its sequence and contexts point to.
    QUtils::SceneHost host;
    QUtils::DefaultGlobalLightManager lights;
    QUtils::MaterialSettings settings;
    QUtils::ListTraceScript traces;
    QUtils::ListRecorder recorder;
    BaseMaterial base;
    bool loaded = false;
    bool begun = false;
    Plugin* plugin = nullptr;
    QUtils::MaterialInterface* material = nullptr;
    QUtils::BSDFInterface* bsdfs = nullptr;
};

// The tolerance is absolute and applies to each component on its own.
inline void expectColorNear(const QUtils::Color& actual, const QUtils::Color& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

}  // namespace quiltest
