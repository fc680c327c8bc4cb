// The interval table's merge, the light lists and the fog's phase BRDF and scatter sampler.
#include <algorithm>
#include <limits>
#include <memory>

#include "qutils/ShadeInterfaces.h"
#include "volumes/fog/EnvironmentFogVolume.h"
#include "volumes/fog/FogIntervals.h"
#include "volumes/fog/FogLights.h"
#include "volumes/fog/tests/FogTestSupport.h"

namespace fogtest {
namespace {

using fog::GizmoInterval;
using fog::LightTable;

// Gizmos and params only borrow these tables, so a test keeps the returned pointer for as long as
// they are used.
std::unique_ptr<LightTable> table(std::initializer_list<PluginInterface*> lights) {
    std::unique_ptr<LightTable> t(new LightTable(fog::lightTableStep));
    for (PluginInterface* l : lights) t->append(l);
    return t;
}

struct Expected {
    fog::EnvFogGizmoInterface* gizmo;
    double start, end;
};

TEST(GizmoIntervals, MergeAndSplitByLights) {
    TestLight l1, l2;
    // B and C are separate tables holding the same light, so the case that merges them shows that
    // contents are compared, not table addresses.
    auto lightsA = table({&l1}), lightsB = table({&l2}), lightsC = table({&l2});
    ScriptedGizmo a, b, sameAsB;
    a.lights = lightsA.get();
    b.lights = lightsB.get();
    sameAsB.lights = lightsC.get();
    struct Case {
        const char* what;
        int mode;
        std::vector<GizmoInterval> in;
        std::vector<Expected> out;
    };
    // Nested: b (2 to 4) splits a (0 to 10) in three, each later piece starting 1e-8 after the one
    // before it. Overlapping: a keeps its stretch and b starts at a's end, 5. Modes 0 and 2 join
    // the overlapping records although their lights differ. In the short-record case the later
    // 5e-7 stretch goes while the first one stays.
    const std::vector<Case> cases = {
        {"nested, other lights", 1, {{0, 10, &a, 0}, {2, 4, &b, 0}}, {{&a, 0, 2}, {&b, 2 + 1e-8, 4}, {&a, 4 + 1e-8, 10}}},
        {"nested, mode 4", 4, {{2, 4, &b, 0}, {0, 10, &a, 0}}, {{&a, 0, 2}, {&b, 2 + 1e-8, 4}, {&a, 4 + 1e-8, 10}}},
        {"overlapping, other lights", 3, {{0, 5, &a, 0}, {3, 8, &b, 0}}, {{&a, 0, 5}, {&b, 5, 8}}},
        {"same gizmo merges", 1, {{0, 5, &a, 0}, {3, 8, &a, 0}}, {{&a, 0, 8}}},
        {"mode 0 merges gizmos", 0, {{0, 5, &a, 0}, {3, 8, &b, 0}}, {{&a, 0, 8}}},
        {"mode 2 merges gizmos", 2, {{0, 10, &a, 0}, {2, 4, &b, 0}}, {{&a, 0, 10}}},
        {"same lights merge", 1, {{0, 5, &b, 0}, {3, 8, &sameAsB, 0}}, {{&b, 0, 8}}},
        {"disjoint stay", 1, {{6, 7, &b, 0}, {0, 5, &a, 0}}, {{&a, 0, 5}, {&b, 6, 7}}},
        {"short records dropped", 1, {{0, 5e-7, &a, 0}, {1, 2, &b, 0}, {3, 3 + 5e-7, &a, 0}}, {{&a, 0, 5e-7}, {&b, 1, 2}}},
        {"a single short record stays", 1, {{1, 1 + 5e-7, &a, 0}}, {{&a, 1, 1 + 5e-7}}},
    };
    for (const Case& c : cases) {
        GizmoInterval records[fog::maxIntervals];
        std::copy(c.in.begin(), c.in.end(), records);
        const int n = fog::mergeIntervals(records, int(c.in.size()), c.mode);
        ASSERT_EQ(n, int(c.out.size())) << c.what;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(records[i].gizmo, c.out[i].gizmo) << c.what << " " << i;
            EXPECT_DOUBLE_EQ(records[i].start, c.out[i].start) << c.what << " " << i;
            EXPECT_DOUBLE_EQ(records[i].end, c.out[i].end) << c.what << " " << i;
        }
    }
}

TEST(GizmoIntervals, AFullTableCutsInsteadOfSplitting) {
    TestLight l1, l2;
    auto lightsA = table({&l1}), lightsB = table({&l2});
    ScriptedGizmo a, b;
    a.lights = lightsA.get();
    b.lights = lightsB.get();
    GizmoInterval records[fog::maxIntervals];
    records[0] = {0, 10, &a, 0};
    records[1] = {2, 4, &b, 0};
    // The fillers are 0.5 long and 0.5 apart, so none merge and the table stays full.
    for (int i = 2; i < fog::maxIntervals; ++i) records[i] = {20.0 + i, 20.5 + i, &a, 0};
    const int n = fog::mergeIntervals(records, fog::maxIntervals, 1);
    ASSERT_EQ(n, fog::maxIntervals);
    // Splitting a around b needs a third entry and none is free: a is cut at b's start, b ends up
    // empty, and the filler behind them keeps its place.
    EXPECT_EQ(records[0].end, 2.0);
    EXPECT_EQ(records[1].gizmo, &b);
    EXPECT_EQ(records[1].start, records[1].end);
    EXPECT_EQ(records[2].start, 22.0);
}

TEST(GizmoIntervals, CollectionNeverPassesTheTable) {
    FogScene s;
    ScriptedGizmo liar, honest;
    liar.script = {{0, 1}};
    liar.reported = 1000;  // claims far more than it had room for
    honest.script = {{2, 3}};
    QuilPluginList gizmos;
    PluginBase* entries[] = {nullptr, &s.lights, &liar, &honest};
    gizmos.set(entries, 4);
    GizmoInterval records[fog::maxIntervals];
    // The claimed 1000 crossings are held to the table's size.
    EXPECT_EQ(fog::collectIntervals(s.rc(), gizmos, Vector(), Vector(0, 0, 5), records), fog::maxIntervals);
    PluginBase* nothing[] = {&honest};
    gizmos.set(nothing, 1);
    EXPECT_EQ(fog::collectIntervals(s.rc(), gizmos, Vector(), Vector(0, 0, 5), records), 1);
    EXPECT_EQ(records[0].gizmo, &honest);
}

// Records with a bound that is not finite cannot be ordered: they are dropped as they come, and
// the others keep their order.
TEST(GizmoIntervals, CollectionDropsRecordsThatAreNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    FogScene s;
    ScriptedGizmo first, second;
    // Of these, (nan, 1) and (2, inf) go and two stay; the second gizmo then loses (-inf, nan) and
    // keeps one, which makes three.
    first.script = {{nan, 1}, {0, 1}, {2, inf}, {3, 4}};
    second.script = {{-inf, nan}, {5, 6}};
    QuilPluginList gizmos;
    PluginBase* entries[] = {&first, &second};
    gizmos.set(entries, 2);
    GizmoInterval records[fog::maxIntervals];
    const int n = fog::collectIntervals(s.rc(), gizmos, Vector(), Vector(0, 0, 10), records);
    const std::vector<Expected> expected = {{&first, 0, 1}, {&first, 3, 4}, {&second, 5, 6}};
    ASSERT_EQ(n, int(expected.size()));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(records[i].gizmo, expected[size_t(i)].gizmo) << i;
        EXPECT_EQ(records[i].start, expected[size_t(i)].start) << i;
        EXPECT_EQ(records[i].end, expected[size_t(i)].end) << i;
    }
    EXPECT_EQ(fog::mergeIntervals(records, n, 1), 3);
}

TEST(FogLights, CombinedTables) {
    TestLight l1, l2, l3, l4;
    PluginInterface *L1 = &l1, *L2 = &l2, *L3 = &l3, *L4 = &l4;
    struct Case {
        int mode;
        std::vector<PluginInterface*> object, fogLights, expected;
    };
    // Mode 3 keeps the lights both lists have, in the fog's order: {L3, L1} and {L1, L2, L3} give
    // {L1, L3}. Mode 4 takes the object's lights first and appends the fog's that are not among
    // them: {L2, L4} and {L1, L2} give {L2, L4, L1}. Modes 7 and 1 combine nothing and leave an
    // empty table.
    for (const Case& c : {Case{3, {L3, L1}, {L1, L2, L3}, {L1, L3}}, Case{4, {L2, L4}, {L1, L2}, {L2, L4, L1}},
                          Case{7, {L2}, {L2}, {}}, Case{1, {L1}, {L1}, {}}}) {
        LightTable fogTable(fog::lightTableStep);
        for (PluginInterface* l : c.fogLights) fogTable.append(l);
        LightTable combined(fog::lightTableStep);
        combined.append(L4);  // what an earlier stretch left
        fog::combineLightLists(c.object.data(), int(c.object.size()), &fogTable, c.mode, combined);
        EXPECT_EQ(std::vector<PluginInterface*>(combined.data(), combined.data() + combined.count()), c.expected)
            << "mode " << c.mode;
    }
    // Order does not matter but the count does. The first list's lights are looked for in the
    // second: both entries of {L1, L1} are found in {L1, L2}, while the reverse fails on L2, so
    // the comparison is not symmetric when a list has duplicates.
    auto same1 = table({L1, L1}), other = table({L1, L2}), swapped = table({L2, L1}), one = table({L1});
    EXPECT_TRUE(fog::sameLightSet(same1.get(), other.get()));
    EXPECT_FALSE(fog::sameLightSet(other.get(), same1.get()));
    EXPECT_TRUE(fog::sameLightSet(other.get(), swapped.get()));
    EXPECT_FALSE(fog::sameLightSet(other.get(), one.get()));
    EXPECT_FALSE(fog::sameLightSet(other.get(), nullptr));
    EXPECT_TRUE(fog::sameLightSet(nullptr, nullptr));
}

TEST(FogLights, ShadeDataForAGizmoStretch) {
    TestLight l1, l2;
    auto fogLights = table({&l1, &l2}), gizmoLights = table({&l2});
    ScriptedGizmo lit, dark;
    lit.lights = gizmoLights.get();
    struct Case {
        int mode;
        fog::EnvFogGizmoInterface* gizmo;
        int expected;  // 0 none, 1 the fog's own, 2 the gizmo's table, 3 a combined table
    };
    // Modes 0 and 2 give the fog's own lights even for a gizmo that has some. Mode 1 gives the
    // gizmo's alone, and none where it has none. Modes 3 and 4 combine the two for a lit gizmo,
    // and mode 3 falls back to the fog's for a dark one.
    for (const Case& c : {Case{0, &lit, 1}, Case{2, &lit, 1}, Case{1, &dark, 0}, Case{3, &dark, 1}, Case{1, &lit, 2},
                          Case{3, &lit, 3}, Case{4, &lit, 3}}) {
        fog::FogParams params;
        params.light_mode = c.mode;
        params.lights = fogLights.get();
        fog::FogShadeData local;
        fog::FogShadeData* chosen = fog::chooseGizmoShadeData(c.gizmo, params, local);
        // Tested in this order because 3 is only what remains: a local shade data that holds
        // neither the fog's list nor the gizmo's table.
        const int kind = !chosen ? 0 : chosen == &params.shadeData ? 1 : local.table() == gizmoLights.get() ? 2 : 3;
        EXPECT_EQ(kind, c.expected) << "mode " << c.mode;
    }
}

// An object's shade data with a light list of its own.
class LitObject : public QuilShadeData, public LightListInterface {
public:
    explicit LitObject(std::vector<PluginInterface*> own) : lights(std::move(own)) {
        // list points into the vector's storage, so lights must not change or move after this.
        list.count = int(lights.size());
        list.lights = lights.data();
    }
    PluginInterface* getInterface(InterfaceID id) override {
        return id == ShadeIDs::LightList ? static_cast<LightListInterface*>(this) : QuilShadeData::getInterface(id);
    }
    PluginBase* getLightList() override { return &list; }

    std::vector<PluginInterface*> lights;
    NodeLightList list;
};

std::vector<PluginInterface*> lightsSeenBy(QuilContext& sc) {
    // The casts are unchecked: they hold because both LitObject and FogShadeData answer this ID
    // and give out a NodeLightList.
    auto* lists = static_cast<LightListInterface*>(sc.shadeData->getInterface(ShadeIDs::LightList));
    const auto* list = static_cast<const NodeLightList*>(lists->getLightList());
    return std::vector<PluginInterface*>(list->lights, list->lights + list->count);
}

// Notes the lights each light query sees; the first query of a stretch first shades a stretch
// for another object on a context of its own, as a shadow or GI ray through the fog would.
class NestingLightManager : public DefaultGlobalLightManager {
public:
    Color eval(QuilContext& sc, BRDFSampler&) override {
        // Nested shading runs at most once per assignment of nested: inside stops the inner
        // stretch's queries, which come back to this manager, from starting another, and nested is
        // cleared at the end.
        if (nested && !inside) {
            inside = true;
            QuilContext* inner = sc.newSameContext();
            inner->rayFlags = QuilContext::RAY_CAMERA;
            inner->rayHit = 1;
            inner->scatterDepth = 0;
            inner->segmentStart = TracePoint(0, 0, 0);
            inner->shadePoint = TracePoint(0, 0, 5);  // the test's stretch: as many queries
            inner->rayDir = Vector(0, 0, 1);
            inner->shadeData = nested;
            volume->sampleSegment(*inner);
            sc.releaseContext(inner);
            nested = nullptr;
            inside = false;
        }
        (inside ? innerSeen : seen).push_back(lightsSeenBy(sc));
        return Color();
    }
    fog::EnvironmentFogVolume* volume = nullptr;
    LitObject* nested = nullptr;
    bool inside = false;
    std::vector<std::vector<PluginInterface*>> seen, innerSeen;
};

// Light modes 3 and 4 combine the hit object's lights with the fog's for each stretch. A
// stretch keeps its own combination while its light queries shade fog for another object, and
// stretches after it combine theirs afresh.
TEST(FogLights, EachStretchSeesItsOwnCombinedLights) {
    TestLight l1, l2, l3, l4, l5;
    PluginInterface *L1 = &l1, *L2 = &l2, *L3 = &l3, *L4 = &l4, *L5 = &l5;
    auto fogLights = table({L1, L2, L3});
    LitObject a({L4, L3}), b({L2, L5, L1});
    struct Case {
        int mode;
        std::vector<PluginInterface*> seenFromA, seenFromB;
    };
    // A has {L4, L3} and B {L2, L5, L1}. Mode 3 leaves A just L3 and B L1 and L2, in the fog's
    // order; mode 4 adds L1 and L2 to A's own and L3 to B's.
    for (const Case& c : {Case{3, {L3}, {L1, L2}}, Case{4, {L4, L3, L1, L2}, {L2, L5, L1, L3}}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        FogScene s;
        s.begin();
        NestingLightManager manager;
        s.host.getRenderer().sequence.defaultLightManager = &manager;
        fog::FogParams params;
        params.use_height = 0;
        params.color = Color(1, 1, 1);
        // With no texture and no fade radius the stretch is uniform, and 2 subdivs ask for 4
        // samples.
        params.subdivs = 2;
        params.extinction = 1.0f;
        params.light_mode = c.mode;
        params.lights = fogLights.get();
        // Setting params.lights alone does not reach the shade data, which has to be handed the
        // table.
        params.shadeData.holdTable(params.lights);
        fog::EnvironmentFogVolume volume(&params, nullptr);
        manager.volume = &volume;
        auto shade = [&](LitObject& object) {
            QuilContext& sc = s.segment(Vector(0, 0, 0), Vector(0, 0, 5));
            sc.shadeData = &object;
            volume.sampleSegment(sc);
        };
        // Only the first of the three stretches below nests one for b, since the manager clears
        // nested after use. If nesting stretches shared a table, b's lights would show up in the
        // rest of a's queries.
        manager.nested = &b;
        shade(a);
        shade(b);
        shade(a);
        const size_t perStretch = manager.innerSeen.size();
        ASSERT_GT(perStretch, 0u);
        ASSERT_EQ(manager.seen.size(), 3 * perStretch);
        for (const auto& lights : manager.innerSeen) EXPECT_EQ(lights, c.seenFromB);
        // Dividing gives the stretch's index: with 4 queries each, 4 to 7 belong to the middle
        // stretch, the one shaded for b.
        for (size_t i = 0; i < manager.seen.size(); ++i)
            EXPECT_EQ(manager.seen[i], i / perStretch == 1 ? c.seenFromB : c.seenFromA) << "query " << i;
    }
}

TEST(FogLights, PhaseBrdfTakesLightFromTheViewersSide) {
    FogScene s;
    QuilContext& sc = s.rc();
    sc.bumpedNormal = Vector(0, 0, 1);
    fog::MyWhiteBRDF brdf(Color(0.5f, 1.0f, 2.0f), 4.0f);
    Color light(1, 1, 1), raw(1, 1, 1);
    EXPECT_EQ(brdf.eval(sc, Vector(0, 0, -1), light, raw, 1.0f, 1), Color());
    EXPECT_EQ(light, Color(1, 1, 1));  // a light behind is not consumed
    EXPECT_EQ(brdf.eval(sc, Vector(0, 0, 1), light, raw, 1.0f, 1), Color(0.125f, 0.25f, 0.5f));
    EXPECT_EQ(light, Color());
    EXPECT_EQ(raw, Color());
    // The eval before left the light black, so it is refilled for each further call.
    light = Color(1, 1, 1);
    EXPECT_EQ(brdf.eval(sc, Vector(0, 1, 0), light, raw, 1.0f, 5), Color(0.0625f, 0.125f, 0.25f));  // / (0.5 * 4)
    s.lights.misWeights = 1;
    light = Color(1, 1, 1);
    // With misWeights set the factor 1/4 becomes 0.25 * 0.25 / 0.5 = 0.125, so the color comes
    // back as (0.0625, 0.125, 0.25).
    EXPECT_EQ(brdf.eval(sc, Vector(0, 0, 1), light, raw, 0.5f, 1), Color(0.5f, 1.0f, 2.0f) * (0.25f * 0.25f / 0.5f));
    EXPECT_EQ(brdf.getTransparency(sc), Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(brdf.getAlphaContribution(sc, Color()), Color(0.5f, 0.5f, 0.5f));
}

TEST(FogLights, ScatterSamplerDrawsFreePaths) {
    FogScene s;
    s.lights.diffuseLighting = Color(1, 1, 1);
    QuilContext& rc = s.segment(Vector(0, 0, 0), Vector(0, 0, 10));
    rc.rayDir = Vector(0, 0, 1);
    QuilContext* spawned = rc.newSameContext();
    spawned->rayDir = Vector(0, 0, 1);
    // The stretch is 4 long with extinction 0.5, and a random number u gives the free path -ln(u)
    // / 0.5: u = 1 gives 0, and u = exp(-2.5) gives 5, past the end.
    fog::ScatterSampler sampler(Vector(0, 0, 2), Vector(0, 0, 6), 0.5f, Color(0.2f, 0.4f, 0.6f));
    Color result;
    sampler.sample(result, rc, *spawned, 1.0f, 0);  // t = 0: the segment's start
    EXPECT_EQ(result, Color(0.2f, 0.4f, 0.6f));
    EXPECT_EQ(spawned->shadePoint, TracePoint(0, 0, 2));
    // The shading normal is set against the ray, so that light counts from the viewer's side.
    EXPECT_EQ(spawned->bumpedNormal, Vector(0, 0, -1));
    sampler.sample(result, rc, *spawned, std::exp(-0.5f * 5.0f), 0);  // t = 5: beyond the stretch
    EXPECT_EQ(result, Color());
    EXPECT_EQ(sampler.samples, 2);
    EXPECT_EQ(sampler.scattered, 1.0f);
    rc.releaseContext(spawned);
}

}  // namespace
}  // namespace fogtest
