// TexMayaFluidTransformed: the shading point mapped into the fluid's space (object_to_world's
// inverse, or the shade instance's object space), the density scaled and modulated by the
// container's noise texture evaluated at a context that is given back unchanged.
#include "framework/texture/QuilTexture.h"
#include "qutils/ObjectShadeInstance.h"
#include "textures/maya/nodes/tests/MayaNodeScene.h"

using namespace mayatest;

namespace {

// A colour texture of set value that records the calls it answers and the context it saw.
class NoiseProbe : public QuilTexture {
public:
    explicit NoiseProbe(QuilPluginDesc* desc) : QuilTexture(desc) { getParameterList()->setParamCache("value", &value); }
    AColor getTexColor(QuilContext& rc) override {
        ++calls;
        // The point is copied during the call, because the caller puts its own point back as soon
        // as the call returns.
        seenPoint = rc.shadePoint;
        seenInstance = rc.shadeInstance;
        return value;
    }
    void getTexColorBounds(AColor& min, AColor& max) override { min = max = value; }

    AColor value;
    int calls = 0;
    TracePoint seenPoint;
    PluginBase* seenInstance = nullptr;
};

QuilParameterListDesc& probeParams() {
    static QuilParameterListDesc params;
    // The list is shared by all callers, so the parameter is added on the first call only.
    if (params.getNumParams() == 0) params.addParamAColor("value", AColor(1, 1, 1, 1));
    return params;
}

UserPluginDesc<NoiseProbe>& probeDesc() {
    // Built once and kept until the program ends, so the descriptor outlives the scenes that
    // register it.
    static UserPluginDesc<NoiseProbe> desc(2026121401, "MayaFluidNoiseProbe", &probeParams(),
                                           {TextureInterfaceIDs::Texture});
    return desc;
}

// Object space is world space moved by -1 along x.
class ShiftedInstance : public PluginBase, public ObjectShadeInstance {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        // fluidPoint() asks the shade instance for exactly this interface; other requests get
        // null.
        return id == ObjectShadeInstanceID ? static_cast<ObjectShadeInstance*>(this) : nullptr;
    }
    PluginBase* getPlugin() override { return this; }
    Vector getObjectPoint(QuilContext&) override { return Vector(); }
    // A shift moves points but leaves directions alone, so vectors pass through unchanged in both
    // directions.
    Vector worldToObjectVector(QuilContext&, const Vector& v) override { return v; }
    Vector worldToObjectPoint(QuilContext&, const Vector& p) override { return p - Vector(1, 0, 0); }
    Vector objectToWorldVector(QuilContext&, const Vector& v) override { return v; }
    Vector objectToWorldPoint(QuilContext&, const Vector& p) override { return p + Vector(1, 0, 0); }
    Vector getVelocity(QuilContext&) override { return Vector(); }
    TracePoint getWorldPoint(QuilContext& rc) override { return rc.shadePoint; }
};

struct PlacedScene : NodeScene {
    // The probe has to be registered before withNoise() can create it by name.
    PlacedScene() { probeDesc().registerPlugin(&host); }

    // An X gradient (density 0.5 - x) placed by the transform and scaled.
    Plugin* placed(const Transform& objectToWorld, float scale = 1.0f) {
        // The type is left at its default of 1, the X gradient.
        Plugin* gradient = node("TexMayaFluidProcedural");
        Plugin* p = node("TexMayaFluidTransformed");
        set(p, "object_to_world", ParamItem::fromTransform(objectToWorld));
        connect(p, "fluid_tex", gradient);
        set(p, "fluid_value_scale", ParamItem::fromFloat(scale));
        return p;
    }
    // gain < 0: noise_gain left unset.
    NoiseProbe* withNoise(Plugin* p, const AColor& noise, float gain) {
        // The cast holds because the descriptor registered under this name creates NoiseProbe
        // objects.
        auto* probe = static_cast<NoiseProbe*>(node("MayaFluidNoiseProbe"));
        set(probe, "value", ParamItem::fromAColor(noise));
        set(p, "noise_tex_on", ParamItem::fromBool(true));
        // The three sizes set below differ from each other, so that a swapped axis would show in
        // the point the probe records.
        connect(p, "noise_tex", probe);
        // Leaving the gain unset is a case apart from setting it to 0, which binds a value that
        // noiseFactor() reads.
        if (gain >= 0.0f) set(p, "noise_gain", ParamItem::fromFloat(gain));
        set(p, "noise_size_x", ParamItem::fromFloat(2.0f));
        set(p, "noise_size_y", ParamItem::fromFloat(3.0f));
        set(p, "noise_size_z", ParamItem::fromFloat(4.0f));
        // The probe goes back to the test, which reads its call count and recorded context.
        return probe;
    }
    // Sets only the point; a shade instance placed in the context beforehand stays in effect for
    // the lookup.
    float at(Plugin* p, const TracePoint& point) {
        rc().shadePoint = point;
        return floatOf(p);
    }
};

Transform shift(float x) { return Transform(Matrix(1.0f), Vector(x, 0, 0)); }

// Compares several placements of the same gradient. An expected density of 0.4 means that the
// point arrived at x = 0.1 in fluid space.
TEST(TexMayaFluidTransformed, PlacesAndScalesTheDensity) {
    PlacedScene scene;
    // The gradient gives 0.5 - 0.1 = 0.4 at the point used below, and the scale doubles it to 0.8.
    Plugin* identity = scene.placed(Transform(1), 2.0f);
    Plugin* moved = scene.placed(shift(5.0f));
    // A uniform scale of 2 is undone by halving: world x = 0.2 becomes 0.1 in fluid space.
    Plugin* scaled = scene.placed(Transform(Matrix(2.0f), Vector(0, 0, 0)));
    // The first two vectors are parallel, so the determinant is 0 and invert() refuses the matrix.
    Plugin* singular = scene.placed(Transform(Matrix(Vector(1, 0, 0), Vector(2, 0, 0), Vector(0, 0, 1)), Vector()));
    // No fluid is connected here, and the result has to match that of the singular placement.
    Plugin* empty = scene.node("TexMayaFluidTransformed");
    EXPECT_FLOAT_EQ(scene.at(identity, TracePoint(0.1, 0.2, -0.3)), 2.0f * 0.4f);
    EXPECT_FLOAT_EQ(scene.at(moved, TracePoint(5.1, 0, 0)), 0.4f);
    EXPECT_EQ(scene.at(moved, TracePoint(0.1, 0, 0)), 0.0f);  // outside the container
    EXPECT_FLOAT_EQ(scene.at(scaled, TracePoint(0.2, 0, 0)), 0.4f);
    // A singular placement has no fluid space: no fluid at all.
    EXPECT_EQ(scene.at(singular, TracePoint(0, 0, 0)), 0.0f);
    EXPECT_EQ(scene.colorOf(singular), AColor(0, 0, 0, 1));
    EXPECT_EQ(scene.at(empty, TracePoint(0, 0, 0)), 0.0f);
    EXPECT_EQ(scene.colorOf(empty), AColor(0, 0, 0, 1));
    // Starting from 1 shows that the call really writes the zeros.
    float lo = 1, hi = 1;
    scene.floatTex(singular)->getTexFloatBounds(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    scene.floatTex(identity)->getTexFloatBounds(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);  // the fluid's range, not scaled

    // A hit whose shade instance has an object space is looked up there.
    ShiftedInstance instance;
    scene.rc().shadeInstance = &instance;
    // The instance maps x = 1.1 to 0.1 and so to 0.4. The node's own placement would give 1.1 - 5
    // = -3.9, outside the container and therefore 0, so the result tells which of the two was
    // used.
    EXPECT_FLOAT_EQ(scene.at(moved, TracePoint(1.1, 0, 0)), 0.4f);
    // The instance is a local declared after the scene and is destroyed first; the context must
    // not keep a pointer to it.
    scene.rc().shadeInstance = nullptr;
}

// The scale of 4 and the black noise at full gain would both alter the colour visibly if they were
// applied to it.
TEST(TexMayaFluidTransformed, ColoursComeFromTheFluidUnscaled) {
    PlacedScene scene;
    Plugin* grid = scene.node("TexMayaFluid");
    // One value and one colour, with the grid sizes left unset, so the colour is the same wherever
    // the container is sampled.
    scene.set(grid, "values", ParamItem::floatList({0.5f}));
    scene.set(grid, "color_values", ParamItem::colorList({Color(0.25f, 0.5f, 0.75f)}));
    Plugin* p = scene.node("TexMayaFluidTransformed");
    scene.connect(p, "fluid_tex", grid);
    scene.set(p, "fluid_value_scale", ParamItem::fromFloat(4.0f));
    scene.withNoise(p, AColor(0, 0, 0, 1), 1.0f);
    scene.rc().shadePoint = TracePoint(0.1, 0.1, 0.1);
    EXPECT_EQ(scene.colorOf(p), AColor(0.25f, 0.5f, 0.75f, 1.0f));
    AColor lo, hi;
    scene.colorRange(p, lo, hi);
    // The low end is black although the grid's only colour is not; alpha is 1 at both ends.
    EXPECT_EQ(lo, AColor(0, 0, 0, 1));
    EXPECT_EQ(hi, AColor(0.25f, 0.5f, 0.75f, 1.0f));
}

// Checks the blend, the context the noise texture sees, and that the caller's context comes back
// unchanged.
TEST(TexMayaFluidTransformed, NoiseBlendsIntoTheDensity) {
    struct Case {
        const char* what;
        AColor noise;
        float gain;
        float expected;  // times the density 0.4
        // Gain 0 expects no call, since noiseFactor() returns before it reaches the noise texture.
        int calls;
    } cases[] = {
        {"gain 1, white noise", AColor(1, 1, 1, 1), 1.0f, 1.0f, 1},
        {"gain 1, black noise", AColor(0, 0, 0, 1), 1.0f, 0.0f, 1},
        {"gain 0.5, black noise", AColor(0, 0, 0, 1), 0.5f, 0.5f, 1},
        {"gain 1, noise of intensity 0.5", AColor(0.2f, 0.5f, 0.8f, 1), 1.0f, 0.5f, 1},
        {"gain 0", AColor(0, 0, 0, 1), 0.0f, 1.0f, 0},
    };
    PlacedScene scene;
    std::vector<std::pair<Plugin*, NoiseProbe*>> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.placed(Transform(1));
        // Each case has its own probe, so its count starts at 0 and one lookup gives the expected
        // number directly.
        plugins.emplace_back(p, scene.withNoise(p, c.noise, c.gain));
    }
    ShiftedInstance instance;
    for (size_t i = 0; i < plugins.size(); ++i) {
        const Case& c = cases[i];
        // Object space through the shade instance: (1.1, 0.1, 0.05) is (0.1, 0.1, 0.05) there.
        QuilContext& rc = scene.rc();
        rc.shadeInstance = &instance;
        // The placement is the identity, so without the shade instance x = 1.1 would lie outside
        // the container and every density would be 0.
        EXPECT_NEAR(scene.at(plugins[i].first, TracePoint(1.1, 0.1, 0.05)), 0.4f * c.expected, 1e-6f) << c.what;
        NoiseProbe* probe = plugins[i].second;
        EXPECT_EQ(probe->calls, c.calls) << c.what;
        if (c.calls) {
            // The fluid-space point (0.1, 0.1, 0.05) times the sizes (2, 3, 4) is (0.2, 0.3, 0.2).
            EXPECT_NEAR(probe->seenPoint.x, 0.2, 1e-6) << c.what;
            EXPECT_NEAR(probe->seenPoint.y, 0.3, 1e-6) << c.what;
            EXPECT_NEAR(probe->seenPoint.z, 0.2, 1e-6) << c.what;
            EXPECT_EQ(probe->seenInstance, nullptr) << c.what;
        }
        // The noise lookup replaced both the point and the instance; both have to be back once the
        // density is returned, for the gain 0 case as well, where they were never swapped.
        EXPECT_EQ(rc.shadePoint, TracePoint(1.1, 0.1, 0.05)) << c.what;
        EXPECT_EQ(rc.shadeInstance, &instance) << c.what;
        // Clears the pointer to the local instance, so that none is left in the context after the
        // last case.
        rc.shadeInstance = nullptr;
    }
}

// The noise is black in all three set-ups. Had it been applied at full gain, the density would
// drop to 0, so an unchanged density and a zero call count confirm each other.
TEST(TexMayaFluidTransformed, NoiseIsSkippedWithoutGainOrDensity) {
    PlacedScene scene;
    Plugin* unboundGain = scene.placed(Transform(1));
    // The negative gain tells withNoise() to leave noise_gain unset.
    NoiseProbe* probe1 = scene.withNoise(unboundGain, AColor(0, 0, 0, 1), -1.0f);
    Plugin* off = scene.placed(Transform(1));
    NoiseProbe* probe2 = scene.withNoise(off, AColor(0, 0, 0, 1), 1.0f);
    // Overrides the switch that withNoise() turned on, while texture and gain stay connected.
    scene.set(off, "noise_tex_on", ParamItem::fromBool(false));
    // Texture, gain and switch are all active here; only the density, below the 1e-6 threshold at
    // the point used, keeps the noise out.
    Plugin* thin = scene.placed(Transform(1));
    NoiseProbe* probe3 = scene.withNoise(thin, AColor(0, 0, 0, 1), 1.0f);

    EXPECT_FLOAT_EQ(scene.at(unboundGain, TracePoint(0.1, 0, 0)), 0.4f);
    EXPECT_FLOAT_EQ(scene.at(off, TracePoint(0.1, 0, 0)), 0.4f);
    // A density of about 1e-7 is kept as it is: the noise is never asked.
    EXPECT_NEAR(scene.at(thin, TracePoint(0.5 - 1e-7, 0, 0)), 1e-7f, 1e-9f);
    // Counts cannot be negative, so a sum of 0 means that none of the probes was called.
    EXPECT_EQ(probe1->calls + probe2->calls + probe3->calls, 0);
}

}  // namespace
