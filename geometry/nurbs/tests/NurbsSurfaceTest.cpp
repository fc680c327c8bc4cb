// GeomStaticNURBS over a render: its cache tables through render and frame begin and end, its
// instances, the settings it reads once per frame at time 0, and the one trim source it takes
// them from.
#include <gtest/gtest.h>

#include <vector>

#include "geometry/nurbs/plugin/StaticNurbsInstance.h"
#include "geometry/nurbs/tests/NurbsScene.h"

using namespace nurbstest;

namespace {

TEST(NurbsSurfaceHooks, CacheTablesFollowTheRenderThreads) {
    NurbsScene scene;
    GeomStaticNURBS* surface = scene.surface();
    StandInRenderer& renderer = scene.host.getRenderer();
    renderer.setThreadCount(2);
    scene.host.renderBegin();
    EXPECT_EQ(surface->threadCount, 2);
    EXPECT_EQ(surface->threadCaches.threadCount(), 2);

    // A second render begin without an end makes them anew (the leak check sees the old ones go).
    renderer.setThreadCount(3);
    scene.host.renderBegin();
    EXPECT_EQ(surface->threadCount, 3);
    EXPECT_EQ(surface->threadCaches.threadCount(), 3);

    // Frame begin empties every record and keeps the storage.
    surface->threadCaches.slot(0, 4)->stamp = 7;
    surface->threadCaches.slot(2, 0)->stamp = 9;
    scene.begin(0.5);
    EXPECT_EQ(surface->frameTime, 0.5);
    ASSERT_EQ(surface->threadCaches.table(0)->count(), 5);
    for (int k = 0; k < 5; ++k) EXPECT_EQ((*surface->threadCaches.table(0))[k].stamp, 0u);
    EXPECT_EQ((*surface->threadCaches.table(2))[0].stamp, 0u);

    // Another thread count at frame begin: tables for every thread of the frame.
    renderer.setThreadCount(5);
    scene.begin(1.0);
    EXPECT_EQ(surface->threadCount, 5);
    EXPECT_EQ(surface->threadCaches.threadCount(), 5);
    EXPECT_NE(surface->threadCaches.table(4), nullptr);

    scene.end();
    scene.host.renderEnd();
    EXPECT_FALSE(surface->threadCaches.exists());
    // A frame without render begin still gets its tables.
    scene.begin();
    EXPECT_EQ(surface->threadCaches.threadCount(), 5);
}

TEST(NurbsSurfaceHooks, FrameWithoutKeyframesReadsNoSettings) {
    NurbsScene scene;
    GeomStaticNURBS* surface = scene.surface();
    scene.set(surface, "uDegree", ParamItem::fromInt(5));
    scene.begin();
    surface->getKeyframeData(0.0);
    EXPECT_TRUE(surface->settingsRead);
    EXPECT_EQ(surface->uDegree, 5);

    scene.set(surface, "uDegree", ParamItem::fromInt(2));
    scene.begin();
    EXPECT_FALSE(surface->settingsRead);
    EXPECT_EQ(surface->uDegree, 5);
}

TEST(NurbsSurfaceInstances, NewInstanceKeepsTheNodeValues) {
    NurbsScene scene;
    GeomStaticNURBS* surface = scene.surface();
    scene.host.getRenderer().setThreadCount(3);
    scene.host.renderBegin();
    auto* material = reinterpret_cast<NodeMaterial*>(uintptr_t(0x100));
    auto* bsdf = reinterpret_cast<BSDFInterface*>(uintptr_t(0x200));
    auto* registrar = reinterpret_cast<InstanceRegistrar*>(uintptr_t(0x300));
    auto* lights = reinterpret_cast<PluginBase*>(uintptr_t(0x400));
    StaticGeomSourceInterface* source = surface;
    QuilStaticGeometry* made =
        source->newInstance(material, bsdf, 11, registrar, lights, TraceTransform(1), 22, "tag=red;size=2;", 0);
    ASSERT_NE(made, nullptr);
    StaticNurbsInstance* instance = static_cast<StaticNurbsInstance*>(made);
    EXPECT_EQ(instance->plugin, surface);
    EXPECT_EQ(instance->material, material);
    EXPECT_EQ(instance->bsdf, bsdf);
    EXPECT_EQ(instance->registrar, registrar);
    EXPECT_EQ(instance->lightList, lights);
    EXPECT_EQ(instance->nodeId, 11);
    EXPECT_EQ(instance->secondNodeId, 22);
    EXPECT_EQ(instance->primaryVisible, 0);
    EXPECT_EQ(instance->threadCount, 3);
    EXPECT_EQ(&instance->threadCaches, &surface->threadCaches);
    EXPECT_EQ(instance->sampleCount, 0);
    const UserAttributeTable::Entry* tag = instance->userAttributes.findEntry("tag");
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->value.ptr(), "red");
    source->deleteInstance(made);
    source->deleteInstance(nullptr);
    scene.host.renderEnd();
}

TEST(NurbsSurfaceSettings, DefaultsAndAnimatedValuesAreTakenAtTimeZero) {
    NurbsScene scene;
    GeomStaticNURBS* surface = scene.surface();
    scene.begin(3.0);
    surface->getKeyframeData(3.0);
    EXPECT_EQ(surface->maxSubdivDepth, 5);
    EXPECT_EQ(surface->flatnessCoef, 0.01f);
    EXPECT_FALSE(surface->regularSubdiv);
    EXPECT_EQ(surface->regularUSteps, 20);
    EXPECT_EQ(surface->regularVSteps, 20);
    EXPECT_EQ(surface->uDirectionType, 0);
    EXPECT_EQ(surface->vDirectionType, 0);
    EXPECT_EQ(surface->uDegree, 3);
    EXPECT_EQ(surface->vDegree, 3);
    EXPECT_EQ(surface->flipNormals, 0);
    EXPECT_EQ(surface->generateStatic, 0);
    EXPECT_EQ(surface->primaryVisibility, 1);

    scene.setKeys(surface, "uDegree", {{0.0, ParamItem::fromInt(2)}, {1.0, ParamItem::fromInt(4)}});
    scene.setKeys(surface, "flatnessCoef", {{0.0, ParamItem::fromFloat(0.5f)}, {1.0, ParamItem::fromFloat(1.0f)}});
    scene.set(surface, "regularSubdiv", ParamItem::fromBool(true));
    scene.set(surface, "vDirectionType", ParamItem::fromInt(1));
    scene.set(surface, "flipNormals", ParamItem::fromBool(true));
    scene.set(surface, "regularUSteps", ParamItem::fromInt(7));
    scene.begin(1.0);
    surface->getKeyframeData(1.0);
    EXPECT_EQ(surface->uDegree, 2);
    EXPECT_EQ(surface->flatnessCoef, 0.5f);
    EXPECT_TRUE(surface->regularSubdiv);
    EXPECT_EQ(surface->vDirectionType, 1);
    EXPECT_EQ(surface->flipNormals, 1);
    EXPECT_EQ(surface->regularUSteps, 7);  // bound: the core writes it at frame begin
}

// One region of curves a (outer) and b, c (inner) for the trims tests.
struct RegionScene {
    RegionScene() {
        a = scene.curve();
        b = scene.curve();
        c = scene.curve();
        scene.set(a, "cvs", ParamItem::vectorList({{1, 2, 1}}));
        scene.set(b, "cvs", ParamItem::vectorList({{3, 4, 1}, {5, 6, 1}}));
        scene.set(c, "degree", ParamItem::fromInt(1));
        region = scene.region();
        scene.set(region, "outerCurve", ParamItem::fromPlugin(a));
        scene.set(region, "innerCurves", ParamItem::list({plugins({b}), plugins({c, b})}));
    }
    NurbsScene scene;
    NURBSCurvePlugin *a, *b, *c;
    NURBSTrimmingRegionPlugin* region;
};

TEST(NurbsSurfaceTrims, RegionsAreCopiedOneToOneAndRebuiltEachFrame) {
    RegionScene rs;
    NurbsScene& scene = rs.scene;
    NURBSTrimmingRegionPlugin* bare = scene.region();
    GeomStaticNURBS* surface = scene.surface();
    Plugin* notARegion = scene.curve();
    scene.set(surface, "trims", plugins({rs.region, notARegion, bare}));
    scene.begin();
    surface->getKeyframeData(0.0);
    ASSERT_EQ(surface->trims.size(), 2u);  // the curve element is left out
    const TrimRegionData& first = surface->trims[0];
    ASSERT_EQ(first.outerCurves.size(), 1u);
    EXPECT_EQ(first.outerCurves[0].cvs[0].x, 2.0f);
    ASSERT_EQ(first.innerLoops.size(), 2u);
    ASSERT_EQ(first.innerLoops[0].size(), 1u);
    EXPECT_EQ(first.innerLoops[0][0].cvs.size(), 2u);
    ASSERT_EQ(first.innerLoops[1].size(), 2u);
    EXPECT_EQ(first.innerLoops[1][0].degree, 1);
    EXPECT_EQ(first.innerLoops[1][1].cvs.size(), 2u);
    EXPECT_TRUE(surface->trims[1].outerCurves.empty());
    EXPECT_TRUE(surface->trims[1].innerLoops.empty());

    // Copies: a later change of a curve does not reach the surface's trims.
    scene.set(rs.a, "cvs", ParamItem::vectorList({}));
    rs.a->frameBegin(&scene.host.getRenderer());
    EXPECT_EQ(surface->trims[0].outerCurves[0].cvs.size(), 1u);

    // Fewer regions in the next frame leave that many records; an empty list leaves none.
    scene.set(surface, "trims", plugins({bare}));
    scene.begin();
    surface->getKeyframeData(0.0);
    ASSERT_EQ(surface->trims.size(), 1u);
    EXPECT_TRUE(surface->trims[0].outerCurves.empty());
    scene.set(surface, "trims", ParamItem::list({}));
    scene.begin();
    surface->getKeyframeData(0.0);
    EXPECT_TRUE(surface->trims.empty());
}

TEST(NurbsSurfaceTrims, ComplexPluginBeatsRegionsWhenItAnswers) {
    RegionScene rs;
    NurbsScene& scene = rs.scene;
    TrimsComplexPlugin* complex = scene.complex();
    scene.set(complex, "count", ParamItem::intList({2, -1, -1}));
    GeomStaticNURBS* surface = scene.surface();
    scene.set(surface, "trims", plugins({rs.region}));
    scene.set(surface, "trimsComplex", ParamItem::fromPlugin(complex));
    scene.begin();
    surface->getKeyframeData(0.0);
    ASSERT_EQ(surface->trims.size(), 2u);
    EXPECT_TRUE(surface->trims[0].outerCurves.empty());

    // A plug-in that is no complex counts as none: the regions are taken.
    scene.set(surface, "trimsComplex", ParamItem::fromPlugin(rs.a));
    scene.begin();
    surface->getKeyframeData(0.0);
    ASSERT_EQ(surface->trims.size(), 1u);
    EXPECT_EQ(surface->trims[0].outerCurves.size(), 1u);
}

// A flat curve list: islands and holes nested by their control polygons; elements that are no
// curve, or no plug-in at all, are skipped. The surface's own description always has "trims",
// so the build is called directly here.
TEST(NurbsSurfaceTrims, CurveListsNestIslandsAndHoles) {
    NurbsScene scene;
    auto square = [&](float x0, float x1, bool island) {
        NURBSCurvePlugin* curve = scene.curve();
        scene.set(curve, "cvs", ParamItem::vectorList({{x0, x0, 1}, {x1, x0, 1}, {x1, x1, 1}, {x0, x1, 1}, {x0, x0, 1}}));
        scene.set(curve, "degree", ParamItem::fromInt(1));
        scene.set(curve, "boundary", ParamItem::fromBool(island));
        return curve;
    };
    NURBSCurvePlugin* a = square(0, 10, true);
    NURBSCurvePlugin* b = square(2, 8, false);
    NURBSCurvePlugin* c = square(3, 7, true);
    GeomStaticNURBS* surface = scene.surface();
    scene.set(surface, "listTrimCurves",
              ParamItem::list({ParamItem::fromPlugin(a), ParamItem::fromPlugin(scene.region()),
                               ParamItem::fromPlugin(nullptr), ParamItem::fromPlugin(b), ParamItem::fromPlugin(c)}));
    scene.begin();
    QuilPluginParameter* list = surface->getParameterList()->getParam("listTrimCurves");
    surface->buildTrimsFromCurves(list);
    ASSERT_EQ(surface->trims.size(), 2u);
    EXPECT_EQ(surface->trimRegionCursor, 1);
    ASSERT_EQ(surface->trims[0].outerCurves.size(), 1u);
    EXPECT_EQ(surface->trims[0].outerCurves[0].cvs, a->curve.cvs);
    ASSERT_EQ(surface->trims[0].innerLoops.size(), 1u);
    ASSERT_EQ(surface->trims[0].innerLoops[0].size(), 1u);
    EXPECT_EQ(surface->trims[0].innerLoops[0][0].cvs, b->curve.cvs);
    EXPECT_EQ(surface->trims[1].outerCurves[0].cvs, c->curve.cvs);
    EXPECT_TRUE(surface->trims[1].innerLoops.empty());

    // Holes only: no region.
    surface->buildTrimsFromCurves(nullptr);  // no parameter: the trims stay
    EXPECT_EQ(surface->trims.size(), 2u);
    scene.set(surface, "listTrimCurves", plugins({b}));
    scene.begin();
    surface->buildTrimsFromCurves(list);
    EXPECT_TRUE(surface->trims.empty());
    EXPECT_EQ(surface->trimRegionCursor, -1);
}

}  // namespace
