// Growing subpaths through a scripted scene: each trace answers the next scripted hit. Escapes,
// the retry step for hits at the ray's origin, transparent surfaces passed without a vertex
// (and the cap on passes), and a layered material with no layer to choose.
#include <gtest/gtest.h>

#include <vector>

#include "framework/plugin/QuilPlugin.h"
#include "gi/engine/GIRandom.h"
#include "gi/engine/GISampleTables.h"
#include "gi/engine/GISubpath.h"
#include "gi/engine/tests/GIPathFakes.h"
#include "qutils/IntersectionData.h"
#include "qutils/QuilRenderer.h"
#include "qutils/ShadeInterfaces.h"

namespace {

using namespace QUtils;

// A BRDF with a fixed transparency and, optionally, sub-BRDFs of full weight.
class ScriptedBRDF : public BRDFSampler {
public:
    explicit ScriptedBRDF(const Color& transparency) : transparency(transparency) {}
    Color eval(const QuilContext&, const Vector&, Color&, Color&, float, int) override { return Color(); }
    void multiplyLight(float) override {}
    Color getTransparency(const QuilContext&) override { return transparency; }
    int getNumSubBRDFs() override { return int(layers.size()); }
    BRDFSampler* getSubBRDF(int index, Color& weight) override {
        weight = Color(1.0f, 1.0f, 1.0f);
        return layers[index];
    }
    Color transparency;
    std::vector<BRDFSampler*> layers;
};

// A material whose BSDF is one BRDF; counts the samplers handed out and back.
class ScriptedMaterial : public BSDFShadeable, public BSDFSampler {
public:
    explicit ScriptedMaterial(BRDFSampler* brdf) : brdf(brdf) {}
    BSDFSampler* newBSDF(QuilContext&, int) override {
        ++out;
        return this;
    }
    void deleteBSDF(QuilContext&, BSDFSampler*) override { --out; }
    BRDFSampler* getBRDF(int) override { return brdf; }
    BRDFSampler* brdf;
    int out = 0;
};

// An object without a BSDF that emits a fixed colour.
class Glow : public Shadeable {
public:
    int shade(QuilContext& rc) override {
        rc.mtlResult.color = Color(2.0f, 3.0f, 4.0f);
        return 1;
    }
};

// Answers trace k with script[k] (the last entry again past the end): a hit at distance t along
// the ray (t < 0: no hit) on an object with shade data `shade`, normal -z. Keeps every ray's
// interval start.
class ScriptedScene : public QuilRenderer {
public:
    struct Hit {
        double t;
        PluginBase* shade;
    };
    QuilSequenceData* getSequenceData() override { return &sequence; }
    QuilFrameData* getFrameData() override { return &frame; }
    int intersect(QuilContext& rc, IntersectionData& record) override {
        starts.push_back(rc.rayStart);
        const Hit& h = script[std::min(starts.size(), script.size()) - 1];
        if (h.t < 0.0) return 0;
        record.point = rc.rayOrigin + TracePoint(rc.rayDir) * h.t;
        record.distance = h.t;
        record.shadeData = h.shade;
        record.normal = record.geomNormal = Vector(0.0f, 0.0f, -1.0f);
        return 1;
    }
    void evalEnvironment(QuilContext& rc) override { rc.mtlResult.color = Color(0.5f, 0.25f, 0.125f); }

    std::vector<Hit> script;
    std::vector<double> starts;
    QuilSequenceData sequence;
    QuilFrameData frame;
};

class SubpathExtension : public ::testing::Test {
protected:
    SubpathExtension() {
        GISampleTables::build();
        path.startContext = &start;
        GIPathVertex& v = path.vertices[0];
        v.position = Vector();
        v.direction = Vector(0.0f, 0.0f, 1.0f);
        path.length = 1;
    }
    ~SubpathExtension() override { releaseSubpath(path); }

    void extend(bool isLight, LightInterface* light = nullptr) {
        extendSubpath(path, start, GIExtension{&scene, random, isLight, 8, light});
    }

    ScriptedScene scene;
    GIRandom random{1};
    QuilContext start;
    GISubpath path;
};

TEST_F(SubpathExtension, AnEscapeAddsAVertexOnCameraSubpathsOnly) {
    scene.script = {{-1.0, nullptr}};
    extend(false);
    ASSERT_EQ(path.length, 2);
    const GIPathVertex& escaped = path.vertices[1];
    EXPECT_EQ(escaped.flags, GI_VERTEX_ESCAPED);
    EXPECT_EQ(escaped.colour, Color(0.5f, 0.25f, 0.125f));
    EXPECT_EQ(escaped.position, Vector(0.0f, 0.0f, 1e6f));
    EXPECT_EQ(escaped.normal, Vector());

    releaseSubpath(path);
    path.length = 1;
    extend(true);
    EXPECT_EQ(path.length, 1);
}

TEST_F(SubpathExtension, HitsAtTheRayOriginAreRetriedWithAGrowingStep) {
    Glow glow;
    scene.script = {{0.0, &glow}, {0.0, &glow}, {0.0, &glow}, {0.0, &glow}, {1.0, &glow}};
    extend(false);
    ASSERT_EQ(scene.starts.size(), 5u);
    const double steps[] = {1e-6, 5e-6, 2.5e-5, 1.25e-4};
    for (int i = 0; i < 4; i++) EXPECT_NEAR(scene.starts[i + 1] - scene.starts[i], steps[i], steps[i] * 1e-9) << i;
    ASSERT_EQ(path.length, 2);
    EXPECT_EQ(path.vertices[1].flags, GI_VERTEX_EMITTER);
    EXPECT_EQ(path.vertices[1].colour, Color(2.0f, 3.0f, 4.0f));
}

TEST_F(SubpathExtension, FullyTransparentSurfacesArePassedWithoutAVertex) {
    ScriptedBRDF clear(Color(1.0f, 1.0f, 1.0f));
    ScriptedMaterial glass(&clear);
    Glow glow;
    for (int run = 0; run < 50; run++) {
        scene.script = {{1.0, &glass}, {1.0, &glass}, {2.0, &glow}};
        scene.starts.clear();
        extend(false);
        ASSERT_EQ(path.length, 2) << run;
        EXPECT_EQ(path.vertices[1].flags, GI_VERTEX_EMITTER);
        EXPECT_FLOAT_EQ(path.vertices[1].position.z, 4.0f);
        EXPECT_EQ(glass.out, 0);
        releaseSubpath(path);
        path.length = 1;
    }
}

TEST_F(SubpathExtension, PassesThroughTransparentSurfacesEndAtTheCap) {
    // Every trace meets another fully transparent surface: without the cap the path never ends.
    ScriptedBRDF clear(Color(1.0f, 1.0f, 1.0f));
    ScriptedMaterial glass(&clear);
    scene.script = {{0.5, &glass}};
    extend(false);
    EXPECT_EQ(int(scene.starts.size()), GI_MAX_TRANSPARENT_PASSES);
    EXPECT_EQ(path.length, 1);
    EXPECT_EQ(glass.out, 0);
}

TEST_F(SubpathExtension, LayersAllTransparentChooseNothingAndTheFallbackContinues) {
    ScriptedBRDF clearLayer(Color(1.0f, 1.0f, 1.0f));
    ScriptedBRDF layered{Color()};
    layered.layers = {&clearLayer, &clearLayer};
    ScriptedMaterial material(&layered);
    Glow glow;
    GIPathFakes::FlatLight light(Vector(0.0f, 0.0f, -1.0f), GI_LIGHT_HITTABLE);
    scene.script = {{1.0, &material}, {1.0, &glow}};
    extend(false, &light);
    ASSERT_EQ(path.length, 3);
    const GIPathVertex& v = path.vertices[1];
    EXPECT_EQ(v.materialBRDF, &layered);
    EXPECT_EQ(v.chosenBRDF, nullptr);
    EXPECT_EQ(v.flags, GI_VERTEX_COSINE_FALLBACK);
    EXPECT_EQ(v.directionDensity, 2.0f);
    EXPECT_LT(v.direction.z, 0.0f);  // about the hit's normal, -z
    // No direct-light estimate: the light gave no sampler and the vertex has no colour.
    EXPECT_EQ(v.nextEventLight, nullptr);
    EXPECT_EQ(v.colour, Color());
    EXPECT_EQ(light.samplersOut, 0);
    EXPECT_EQ(path.vertices[2].flags, GI_VERTEX_EMITTER);
    releaseSubpath(path);  // while the material is there to take its BSDF back
    EXPECT_EQ(material.out, 0);
}

}  // namespace
