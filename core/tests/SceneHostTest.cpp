// Plug-ins created through the scene host, given values and driven through render and frame
// begin and end, the way the renderer drives them.
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureBound.h"
#include "qutils/QuilContext.h"
#include "core/tests/TestPluginPath.h"
#include "framework/light/LightInterfaces.h"
#include "qutils/ImageOutput.h"
#include "qutils/LightManager.h"
#include "qutils/SceneHost.h"
#include "qutils/SceneInterface.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;
using fixture::BoundState;
using fixture::boundState;

namespace {

// Every test gets a host of its own, so plug-ins, instance IDs and log messages never carry over
// from one test to the next. The usual path is setParam or setParamKeys, then frameBegin, which
// evaluates the values at the given time into the BoundState that the test reads.
class SceneHostTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp makes the framework skip the test body, so no test runs on
    // without the fixture plug-in types.
    void SetUp() override { ASSERT_NE(host.loadLibrary(testPlugin("quil_CoreFixtures.so").c_str()), nullptr); }

    // The name matters beyond lookup: the log messages that some tests compare word for word quote
    // it.
    Plugin* createBound(const char* name) { return host.createPlugin("FixtureBound", name); }

    SceneHost host;
};

// Nothing is set here, so each field has to come from the parameter's declared default, and the
// reference kinds have to read as null or as an empty list.
TEST_F(SceneHostTest, UnsetParametersCacheTheirDefaults) {
    BoundState* p = boundState(createBound("p"));
    ASSERT_NE(p, nullptr);
    host.frameBegin(0.0);
    EXPECT_EQ(p->count, 3);
    EXPECT_EQ(p->enabled, 1);
    EXPECT_FLOAT_EQ(p->scale, 1.5f);
    EXPECT_EQ(p->tint, Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(p->position, Vector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(p->objectTm, Transform(1));
    EXPECT_STREQ(p->label, "none");
    EXPECT_EQ(p->target, nullptr);
    EXPECT_EQ(p->targets.count, 0);
    EXPECT_EQ(p->tex, nullptr);
}

TEST_F(SceneHostTest, BoundFieldsHoldTheValuesAtEachFrameTime) {
    Plugin* p = createBound("p");
    Plugin* other = createBound("other");
    Plugin* noTexture = host.createPlugin("FixtureNoParams");
    ASSERT_TRUE(p && other && noTexture);
    BoundState* state = boundState(p);

    EXPECT_EQ(host.setParam(p, "count", ParamItem::fromInt(5)), 1);
    // Values between keys are interpolated linearly: time 0.5 gives 1 + (3 - 1) * 0.5 = 2. Times
    // outside the keys hold the nearest one, so -1 reads 1 and 4 reads 3.
    EXPECT_EQ(host.setParamKeys(p, "scale", {{0.0, ParamItem::fromFloat(1.0f)}, {1.0, ParamItem::fromFloat(3.0f)}}), 1);
    EXPECT_EQ(host.setParam(p, "target", ParamItem::fromPlugin(other)), 1);
    // The empty item keeps its place in the list. The count stays 3 and the third plug-in stays at
    // index 2, so a plug-in can rely on list positions.
    EXPECT_EQ(host.setParam(p, "targets", ParamItem::list({ParamItem::fromPlugin(other), ParamItem(),
                                                           ParamItem::fromPlugin(noTexture)})), 1);
    EXPECT_EQ(host.setParam(p, "tex", ParamItem::fromPlugin(other, "out_color")), 1);
    EXPECT_EQ(host.setParam(p, "label", ParamItem::fromString("hello")), 1);

    struct Case {
        double time;
        float scale;
    };
    // The times also run backwards, from 1 to -1, so a frame's values may not depend on the frame
    // begun before it.
    for (Case c : {Case{0.0, 1.0f}, Case{0.5, 2.0f}, Case{1.0, 3.0f}, Case{-1.0, 1.0f}, Case{4.0, 3.0f}}) {
        SCOPED_TRACE(c.time);
        host.frameBegin(c.time);
        EXPECT_FLOAT_EQ(state->scale, c.scale);
        EXPECT_EQ(state->count, 5);
        EXPECT_EQ(state->countAtFrameBegin, 5);  // the override runs after the core's caching
    }
    // These values have no keys, so what the last frame of the loop cached holds for any time.
    EXPECT_EQ(state->target, other);
    ASSERT_EQ(state->targets.count, 3);
    EXPECT_EQ(state->targets[0], other);
    EXPECT_EQ(state->targets[1], nullptr);
    EXPECT_EQ(state->targets[2], noTexture);
    EXPECT_EQ(state->tex, boundState(other)->colorOutput);
    EXPECT_STREQ(state->label, "hello");

    // A reference without an output name gives the plug-in's interface of the texture kind.
    host.setParam(p, "tex", ParamItem::fromPlugin(noTexture));
    // A new value is read from the bound field only after another frameBegin. This plug-in has no
    // texture interface to offer, so the earlier connection has to give way to null instead of
    // lingering.
    host.frameBegin(0.0);
    EXPECT_EQ(state->tex, nullptr);
    host.setParam(p, "tex", ParamItem::fromPlugin(other));
    host.frameBegin(0.0);
    EXPECT_EQ(state->tex, boundState(other)->colorOutput);
}

TEST_F(SceneHostTest, PlainValuesOnTexturesYieldConstantTextures) {
    Plugin* p = createBound("p");
    Plugin* other = createBound("other");
    BoundState* state = boundState(p);
    QuilContext rc;

    host.frameBegin(0.0);
    ASSERT_NE(state->amount, nullptr);  // unset: the default acts as a constant
    // The cast is unchecked, and holds because a plain value on a float texture parameter is
    // wrapped in a constant float texture. The context is a bare one, since a constant needs no
    // shading data.
    EXPECT_EQ(static_cast<TextureFloatInterface*>(state->amount)->getTexFloat(rc), 0.5f);
    EXPECT_EQ(state->tex, nullptr);  // a colour texture without a connection yields nothing

    // Keys on a texture parameter are evaluated before the value is wrapped: halfway between 1 and
    // 2 the constant is 1.5.
    host.setParamKeys(p, "amount", {{0.0, ParamItem::fromFloat(1.0f)}, {1.0, ParamItem::fromFloat(2.0f)}});
    host.setParam(p, "tex", ParamItem::fromColor(Color(0.25f, 0.5f, 1.0f)));
    host.frameBegin(0.5);
    // The pointer is read again after frameBegin, because the field may now hold another texture
    // object than the one checked above.
    auto* amount = static_cast<TextureFloatInterface*>(state->amount);
    EXPECT_EQ(amount->getTexFloat(rc), 1.5f);
    float low, high;
    // A constant has no spread, so its lower and upper bound both equal the value itself.
    amount->getTexFloatBounds(low, high);
    EXPECT_EQ(low, 1.5f);
    EXPECT_EQ(high, 1.5f);
    ASSERT_NE(state->tex, nullptr);  // a plain colour, alpha 1 added
    EXPECT_EQ(static_cast<TextureInterface*>(state->tex)->getTexColor(rc), AColor(0.25f, 0.5f, 1.0f, 1.0f));

    host.setParam(p, "amount", ParamItem::fromPlugin(other));  // connected: the plug-in's own
    host.frameBegin(0.0);
    EXPECT_EQ(state->amount, nullptr);  // the fixture answers no float texture

    // A named output binds only where it is of the parameter's kind: a colour output is no
    // float texture.
    host.setParam(p, "amount", ParamItem::fromPlugin(other, "out_color"));
    // The same output is given to both parameters, so the two results differ only by the kind each
    // parameter accepts: null for the float texture, bound for the colour texture.
    host.setParam(p, "tex", ParamItem::fromPlugin(other, "out_color"));
    host.frameBegin(0.0);
    EXPECT_EQ(state->amount, nullptr);
    ASSERT_NE(state->tex, nullptr);
    EXPECT_EQ(state->tex->getInterfaceID(), TextureInterfaceIDs::Texture);
}

// The origin offset is taken from the translation alone, and after interpolation. At time 0, (1e6,
// 20, 30) less (1e6, 10, 10) is (0, 10, 20). At time 0.5 the translation is (1e6 + 1, 30, 30),
// which leaves (1, 20, 20). The scale of 2 stays as it is.
TEST_F(SceneHostTest, ObjectTransformsHaveTheFrameOriginSubtracted) {
    Plugin* p = createBound("p");
    ASSERT_NE(p, nullptr);
    BoundState* state = boundState(p);
    Matrix scale(2.0f);
    host.setParamKeys(p, "transform", {{0.0, ParamItem::fromTraceTransform(TraceTransform(scale, TracePoint(1e6, 20.0, 30.0)))},
                                       {1.0, ParamItem::fromTraceTransform(TraceTransform(scale, TracePoint(1e6 + 2.0, 40.0, 30.0)))}});
    // Set as a Transform but read back as a TraceTransform: the value is converted to the field's
    // type, and its translation stays (1, 2, 3) whatever the frame origin.
    host.setParam(p, "uvw_transform", ParamItem::fromTransform(Transform(scale, Vector(1.0f, 2.0f, 3.0f))));
    // The offset must be in place before frameBegin, which is where the object transforms are made
    // relative to it.
    host.getRenderer().frame.originOffset = TracePoint(1e6, 10.0, 10.0);

    host.frameBegin(0.0);
    EXPECT_EQ(state->objectTm, Transform(scale, Vector(0.0f, 10.0f, 20.0f)));
    EXPECT_EQ(state->uvwTm, TraceTransform(scale, TracePoint(1.0, 2.0, 3.0)));  // not an object transform
    host.frameBegin(0.5);
    EXPECT_EQ(state->objectTm, Transform(scale, Vector(1.0f, 20.0f, 20.0f)));
}

// Instance IDs count up from 1 in creation order. One render with two frames has to reach both
// plug-ins alike: one renderBegin, two frameBegin, two frameEnd and one renderEnd each.
TEST_F(SceneHostTest, RenderLoopReachesEveryPluginInOrder) {
    Plugin* a = createBound("a");
    Plugin* b = createBound("b");
    EXPECT_EQ(a->getInstanceID(), 1u);
    EXPECT_EQ(b->getInstanceID(), 2u);
    EXPECT_STREQ(b->getPluginName(), "b");
    host.renderBegin();
    host.frameBegin(0.0);
    host.frameEnd();
    host.frameBegin(1.0);
    host.frameEnd();
    host.renderEnd();
    for (BoundState* p : {boundState(a), boundState(b)}) {
        EXPECT_EQ(p->renderBegins, 1);
        EXPECT_EQ(p->frameBegins, 2);
        EXPECT_EQ(p->frameEnds, 2);
        EXPECT_EQ(p->renderEnds, 1);
    }
    EXPECT_EQ(host.deletePlugin(a), 1);
    // Deleting the same pointer again answers 0, so the host has to recognise that the plug-in is
    // no longer one of its own.
    EXPECT_EQ(host.deletePlugin(a), 0);
}

TEST_F(SceneHostTest, InstanceIDsWrapWithinPositive32BitsSkippingLiveOnes) {
    Plugin* first = createBound("first");  // ID 1, stays alive
    // The next two plug-ins take the last two IDs of the range, 0x7FFFFFFE and 0x7FFFFFFF. The
    // third wraps to 1, finds it held by the first plug-in and takes 2.
    host.setNextInstanceID(0x7FFFFFFE);
    Plugin* a = createBound("a");
    Plugin* b = createBound("b");
    Plugin* c = createBound("c");
    EXPECT_EQ(a->getInstanceID(), 0x7FFFFFFEu);
    EXPECT_EQ(b->getInstanceID(), 0x7FFFFFFFu);
    EXPECT_EQ(c->getInstanceID(), 2u) << "1 is still in use";
    EXPECT_EQ(host.deletePlugin(first), 1);
    // Cut to 32 bits this value would be 0, which is no valid ID. The host starts again at 1
    // instead, and 1 is free because its holder was deleted just before.
    host.setNextInstanceID(uint64_t(1) << 32);
    EXPECT_EQ(createBound("d")->getInstanceID(), 1u) << "an ID beyond the range starts again at 1";
}

TEST_F(SceneHostTest, CreatesByNameOrIdAndRejectsUnknownTypes) {
    // The four types are FixtureAllTypes, FixtureBound, FixtureMaterial and FixtureNoParams, all
    // from the one library that SetUp loads.
    EXPECT_EQ(host.getNumPluginDescs(), 4);
    // The cast selects the overload that takes a plug-in ID rather than a type name.
    Plugin* byID = host.createPlugin(uint64_t(fixture::boundPluginID));
    ASSERT_NE(byID, nullptr);
    EXPECT_STREQ(byID->getPluginDesc()->getName(), "FixtureBound");
    EXPECT_EQ(host.createPlugin("NoSuchPlugin"), nullptr);
    EXPECT_EQ(host.createPlugin(uint64_t(1)), nullptr);
    EXPECT_NE(host.findPluginDesc("FixtureMaterial"), nullptr);
}

// A library that throws while it loads is skipped with a warning; the folder goes on.
// Skipped with the same message every time the process loads it again (a second host, or the
// test repeated).
TEST(SceneHostLoading, LibraryThrowingWhileLoadedIsSkipped) {
    const std::string folder = std::string(QUIL_TEST_PLUGIN_DIR) + "/ctorthrows";
    for (int round = 0; round < 2; ++round) {
        SceneHost host;
        // The result counts the libraries that loaded, so the one that throws is left out while
        // its neighbour in the folder still registers FixtureSingle.
        EXPECT_EQ(host.loadFolder(folder.c_str()), 1) << round;
        EXPECT_NE(host.findPluginDesc("FixtureSingle"), nullptr);
        std::vector<std::string> texts;
        for (const auto& m : host.getLog().getMessages()) texts.push_back(m.text);
        // Comparing the whole vector also proves that nothing else was logged, neither for the
        // good library nor on the second round.
        EXPECT_EQ(texts, std::vector<std::string>{"Cannot load library \"" + folder +
                                                  "/quil_ACtorThrows.so\": an exception was thrown while loading it\n"})
            << round;
    }
}

// A host that lives until the process ends (a static made before it loads its libraries)
// deletes its objects at exit while their library's descriptors are still alive; the fixture's
// object aborts when deleted after its library's statics are gone.
TEST(SceneHostLoading, HostLivingUntilExitReleasesObjectsBeforeTheirLibrary) {
    // In this style the child runs the test program afresh up to this statement instead of going
    // on from a fork, which would copy the process without its other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the host's renderer starts threads
    // std::exit runs the static destructors and std::_Exit does not. A failed creation therefore
    // ends with code 2, an abort during teardown ends by a signal, and code 0 is left for a
    // teardown that ran through.
    EXPECT_EXIT(
        {
            static SceneHost host;
            host.loadLibrary(testPlugin("quil_CoreFixtureSingle.so").c_str());
            if (!host.createPlugin("FixtureSingle")) std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A plug-in that would evaluate itself through its own inputs: the value is refused, the
// parameter reads as unset, and the log names both plug-ins.
TEST_F(SceneHostTest, ValuesThatLeadBackToThePluginAreRefused) {
    Plugin* p = createBound("p");
    Plugin* q = createBound("q");
    Plugin* x = createBound("x");
    EXPECT_EQ(host.setParam(p, "tex", ParamItem::fromPlugin(q, "out_color")), 1);
    // The shortest cycle: a plug-in given as its own input is refused even though no other plug-in
    // takes part.
    EXPECT_EQ(host.setParam(p, "target", ParamItem::fromPlugin(p)), 0);
    // One item that leads back is enough to refuse the whole list. The harmless reference to x is
    // dropped with it, and the count read below is 0.
    EXPECT_EQ(host.setParam(q, "targets", ParamItem::list({ParamItem::fromPlugin(x), ParamItem::fromPlugin(p)})), 0);
    // The same x that was refused as part of the list is accepted alone. This link also completes
    // the chain that makes the next value a cycle.
    EXPECT_EQ(host.setParam(q, "target", ParamItem::fromPlugin(x)), 1);  // no cycle
    EXPECT_EQ(host.setParam(x, "tex", ParamItem::fromPlugin(p, "out_color")), 0);  // x -> p -> q -> x
    host.frameBegin(0.0);
    EXPECT_EQ(boundState(p)->target, nullptr);
    EXPECT_EQ(boundState(q)->targets.count, 0);
    EXPECT_EQ(boundState(q)->target, x);
    EXPECT_EQ(boundState(x)->tex, nullptr);

    std::vector<std::string> errors;
    for (const auto& m : host.getLog().getMessages())
        if (m.level == ProgressCallback::Error) errors.push_back(m.text);
    // The plug-in named last is the one the value refers to, not one further along the chain: x
    // reaches itself through p and q, but its message names p. Each refused value gives exactly
    // one error.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Parameter \"target\" of plugin \"p\" refers back to it through plugin \"p\": left unset\n",
                          "Parameter \"targets\" of plugin \"q\" refers back to it through plugin \"p\": left unset\n",
                          "Parameter \"tex\" of plugin \"x\" refers back to it through plugin \"p\": left unset\n"}));
}

TEST_F(SceneHostTest, ProblemsReachTheLogAsWarnings) {
    Plugin* p = createBound("p");
    EXPECT_EQ(host.setParam(p, "nope", ParamItem::fromInt(1)), 0);
    Plugin* bare = host.createPlugin("FixtureNoParams", "bare");
    EXPECT_EQ(host.setParam(bare, "count", ParamItem::fromInt(1)), 0);
    // The pattern also matches the library SetUp has loaded already. It counts as loaded again,
    // but its four types are reported as duplicates.
    EXPECT_EQ(host.loadFolder(QUIL_TEST_PLUGIN_DIR, "quil_CoreFixture*.so"), 3);  // not the non-plug-in
    EXPECT_EQ(host.getNumPluginDescs(), 5);  // the second load of the fixtures adds nothing

    std::vector<ProgressCallback::Message> messages = host.getLog().getMessages();
    std::vector<std::string> texts;
    for (const auto& m : messages) {
        EXPECT_EQ(m.level, ProgressCallback::Warning);
        texts.push_back(m.text);
    }
    const std::string notPlugin = "Library \"" + testPlugin("quil_CoreFixtureNotPlugin.so") + "\" is not a plugin library\n";
    // Two refused parameters, one library that is no plug-in and four duplicates make 7. The check
    // is fatal because the iterator arithmetic below would run past the end of a shorter list.
    ASSERT_EQ(texts.size(), 7u);
    // The first two messages follow the order of the calls above. The third needs the folder's
    // files to be visited with quil_CoreFixtureNotPlugin.so before quil_CoreFixtures.so, as in
    // byte order, where N sorts before s.
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
              (std::vector<std::string>{"Cannot set parameter \"nope\" of plugin \"p\"\n",
                                        "Cannot set parameter \"count\" of plugin \"bare\"\n", notPlugin}));
    // The duplicates come in the library's enumeration order.
    std::set<std::string> duplicates(texts.begin() + 3, texts.end());
    // A set would hide a repeated message, but with 7 messages in all, four different ones here
    // leave no room for a repeat.
    EXPECT_EQ(duplicates, (std::set<std::string>{"Duplicate plugin IDs: FixtureAllTypes and FixtureAllTypes\n",
                                                 "Duplicate plugin IDs: FixtureBound and FixtureBound\n",
                                                 "Duplicate plugin IDs: FixtureMaterial and FixtureMaterial\n",
                                                 "Duplicate plugin IDs: FixtureNoParams and FixtureNoParams\n"}));
}

TEST(StandInRenderer, MotionSamplesAndUnitsRecord) {
    StandInRenderer renderer;
    QuilSequenceData& seq = renderer.sequence;
    seq.blurSamples = 4;
    struct Case {
        int motionBlurOn, requested, expected;
    };
    // With blur off the answer is 1 whatever was requested. With blur on a positive request wins,
    // and zero or a negative one falls back to the sequence's blurSamples, here 4.
    for (Case c : {Case{0, 5, 1}, Case{1, 5, 5}, Case{1, 0, 4}, Case{1, -3, 4}}) {
        seq.motionBlurOn = c.motionBlurOn;
        EXPECT_EQ(determineMotionBlurSamples(&seq, c.requested), c.expected);
    }
    // With neither a request nor a sequence setting the count stays at 1, so a caller can divide
    // by it. A null sequence also gives 1, even with 3 requested.
    seq.blurSamples = 0;
    EXPECT_EQ(determineMotionBlurSamples(&seq, 0), 1);
    EXPECT_EQ(determineMotionBlurSamples(nullptr, 3), 1);

    EXPECT_EQ(getUnitsInfo(&seq), nullptr);
    UnitsInfo units(0.01, 2.5);
    // The sequence keeps the address of the record and not a copy, as the pointer comparison
    // shows. The record is a local that ends before the renderer does, so it is removed again
    // below.
    seq.addInterface(&units, 0);
    ASSERT_EQ(getUnitsInfo(&seq), &units);
    EXPECT_EQ(getUnitsInfo(&seq)->metersScale, 0.01);
    EXPECT_EQ(getUnitsInfo(&seq)->photometricScale, 2.5);
    seq.removeInterface(&units);
}

// Render threads reach the sequence's thread manager and each works in its own context.
TEST(StandInRenderer, ThreadManagerAndOneShadingContextPerRenderThread) {
    StandInRenderer renderer;
    QuilSequenceData& seq = renderer.sequence;
    ASSERT_EQ(seq.threadManager, &renderer.threads);
    // A new renderer has a single render thread, so index 0 has a context and index 1 has none.
    EXPECT_NE(renderer.getShadeContext(0), nullptr);
    EXPECT_EQ(renderer.getShadeContext(1), nullptr);

    seq.threadCount = 4;  // set directly, as tests and the core do: the contexts follow
    std::vector<QuilContext*> contexts;
    for (int i = 0; i < seq.threadCount; ++i) {
        QuilContext* rc = renderer.getShadeContext(i);
        ASSERT_NE(rc, nullptr);
        EXPECT_EQ(rc->threadIndex, i);
        EXPECT_EQ(rc->frameData, &renderer.frame);
        contexts.push_back(rc);
    }
    EXPECT_EQ(renderer.getShadeContext(-1), nullptr);
    EXPECT_EQ(renderer.getShadeContext(4), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(renderer.getShadeContext(i), contexts[i]);  // stable while the count is

    // Each new camera context is a new ray: a serial of its own, never 0.
    QuilContext* camera = renderer.newShadeContext(1);
    QuilContext* next = renderer.newShadeContext(1);
    EXPECT_GT(camera->raySerial, 0);
    EXPECT_NE(next->raySerial, camera->raySerial);
    renderer.releaseShadeContext(camera);
    renderer.releaseShadeContext(next);

    // Each thread writes only to the context at its own index, so the job needs no lock. The value
    // comes from the context's threadIndex while the slot comes from the argument, so 100 + i in
    // slot i shows that the two agree.
    struct MarkOwnContext : MultiThreaded {
        std::vector<QuilContext*>* contexts;
        int run(int*, int*, int threadIndex, int) override {
            QuilContext& rc = *(*contexts)[threadIndex];
            rc.shadeIndex = 100 + rc.threadIndex;
            return 0;
        }
    } job;
    job.contexts = &contexts;
    // The contexts are read only after runJob has returned, when every thread has finished its
    // write. The 0 is the success value that run returns.
    EXPECT_EQ(seq.threadManager->runJob(seq.threadCount, &job, seq.progress, 1), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(contexts[i]->shadeIndex, 100 + i);

    // The count can also be lowered through the renderer, which updates the sequence too. Index 2
    // was valid a moment ago and now answers null.
    renderer.setThreadCount(2);
    EXPECT_EQ(seq.threadCount, 2);
    EXPECT_EQ(renderer.getShadeContext(2), nullptr);
}

}  // namespace

namespace {

// Records the hooks the host calls, in order.
class RecordingManager : public QuilGlobalLightManager {
public:
    void beginRender(QuilRenderer*) override { calls.push_back("beginRender"); }
    void endRender(QuilRenderer*) override { calls.push_back("endRender"); }
    void beginFrame(QuilRenderer*) override { calls.push_back("beginFrame"); }
    void endFrame(QuilRenderer*) override { calls.push_back("endFrame"); }
    void renderFrame(QuilRenderer*) override { calls.push_back("renderFrame"); }
    Color eval(QuilContext&, BRDFSampler&) override { return Color(); }
    int weightsLightSamples(const QuilContext&) override { return 7; }
    // Appended to by each hook and cleared by the test before each renderer kind, so that one pass
    // cannot satisfy the expectation of the next.
    std::vector<std::string> calls;
};

TEST_F(SceneHostTest, InstalledRendererReplacementIsDrivenAndAnswersForLighting) {
    RecordingManager installed, core;
    QuilSequenceData& sequence = host.getRenderer().sequence;
    sequence.defaultLightManager = &core;
    QuilContext& rc = *host.getRenderer().getShadeContext(0);
    // With no replacement installed, lighting queries fall back to the sequence's default manager.
    EXPECT_EQ(getLightManager(rc), &core);
    // The renderer kind decides only whether the hooks are called. With None the installed manager
    // hears nothing of the render, yet it still answers for lighting in place of the core's.
    for (int kind : {RendererKinds::None, RendererKinds::ShExporter}) {
        installed.calls.clear();
        sequence.rendererKind = kind;
        sequence.globalLightManager = &installed;
        host.renderBegin();
        host.frameBegin(0.0);
        host.renderFrame();
        host.frameEnd();
        host.renderEnd();
        const std::vector<std::string> expected =
            kind == RendererKinds::None
                ? std::vector<std::string>{}
                : std::vector<std::string>{"beginRender", "beginFrame", "renderFrame", "endFrame", "endRender"};
        EXPECT_EQ(installed.calls, expected) << kind;
        EXPECT_EQ(getLightManager(rc), &installed);
    }
    // The default manager is not driven in either pass: the host calls the hooks of the installed
    // one alone.
    EXPECT_TRUE(core.calls.empty());
    // These answers come from the base class, since RecordingManager does not override them: a
    // neutral white multiplier, black diffuse light and no descriptor.
    EXPECT_EQ(installed.getLightMultiplier(rc), Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(installed.getDiffuseLighting(rc), Color());
    EXPECT_EQ(installed.getPluginDesc(), nullptr);
}

// What a renderer replacement reads of the core's own manager: the scene's lights in the order
// added and, when the test says so, the photon light manager.
TEST(StandInLightManager, ListsSceneLightsAndOffersThePhotonManagerWhenSet) {
    DefaultGlobalLightManager manager;
    EXPECT_EQ(manager.getNumSceneLights(), 0);
    EXPECT_EQ(manager.getInterface(PhotonLightManager::ID), nullptr);
    manager.offersPhotonManager = 1;
    PluginInterface* photons = manager.getInterface(PhotonLightManager::ID);
    ASSERT_NE(photons, nullptr);
    EXPECT_EQ(photons->getInterfaceID(), 0xFFFF1001u);
    // The lower 32 bits match the real ID and only bit 32 differs, so a lookup that cut the ID to
    // 32 bits would wrongly find the manager.
    EXPECT_EQ(manager.getInterface(PhotonLightManager::ID | (1ull << 32)), nullptr);
    // The lights are never evaluated, so empty bodies will do. Only their addresses matter for the
    // order check.
    struct Light : LightInterface {
        PluginBase* getPlugin() override { return nullptr; }
        void getLightAt(Color&, QuilContext&, BRDFSampler&, int) override {}
    } a, b;
    LightInterface *first = &a, *second = &b;
    manager.addSceneLight(first);
    manager.addSceneLight(second);
    EXPECT_EQ(manager.getNumSceneLights(), 2);
    EXPECT_EQ(manager.getSceneLight(0), first);
    EXPECT_EQ(manager.getSceneLight(1), second);
    // An index one past the end or below zero answers null, so a caller may probe without checking
    // the count first.
    EXPECT_EQ(manager.getSceneLight(2), nullptr);
    EXPECT_EQ(manager.getSceneLight(-1), nullptr);
}

// The output image keeps the last colour of each pixel and records writes outside it and
// refreshes.
TEST(StandInImageBuffer, RecordsWritesOutsideWritesAndRefreshes) {
    StandInImageBuffer image;
    image.resize(3, 2);
    // Rectangles are half open, given as x0, y0, x1, y1: this one fills columns 1 and 2 of both
    // rows and leaves column 0 black. The next call then overwrites just the pixel (2, 1).
    image.setRect(1, 0, 3, 2, Color(1.0f, 2.0f, 3.0f), Color(0.5f, 0.0f, 0.0f));
    image.setRect(2, 1, 3, 2, Color(4.0f, 4.0f, 4.0f), Color());
    image.setRect(-1, 0, 0, 1, Color(9.0f, 9.0f, 9.0f), Color());
    // This rectangle starts inside, but column 3 lies beyond the width of 3. The whole write is
    // counted as outside and changes no pixel, so (2, 1) keeps its 4s. Its second colour is still
    // recorded, as lastSecond shows.
    image.setRect(2, 1, 4, 2, Color(9.0f, 9.0f, 9.0f), Color(0.0f, 1.0f, 0.0f));
    image.refresh(0, 0, 3, 2);
    EXPECT_EQ(image.pixel(0, 0), Color());
    EXPECT_EQ(image.pixel(1, 1), Color(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(image.pixel(2, 1), Color(4.0f, 4.0f, 4.0f));
    // Writes outside the image count here as well: two inside and two outside make 4.
    EXPECT_EQ(image.writeCount(), 4);
    EXPECT_EQ(image.outsideWrites(), 2);
    EXPECT_EQ(image.lastSecond(), Color(0.0f, 1.0f, 0.0f));
    ASSERT_EQ(image.refreshes().size(), 1u);
    EXPECT_EQ(image.refreshes()[0].x1, 3);
    // Resizing starts the records afresh, so a test can use one image for several runs.
    image.resize(1, 1);
    EXPECT_EQ(image.writeCount(), 0);
    EXPECT_TRUE(image.refreshes().empty());
}

TEST_F(SceneHostTest, SceneInterfaceEnumeratesPluginsInCreationOrder) {
    createBound("a");
    createBound("b");
    host.createPlugin("FixtureMaterial", "c");
    struct Collect : EnumScenePluginCallback {
        int operator()(Plugin* plugin) override {
            seen.push_back(std::string(plugin->getPluginDesc()->getName()) + ":" + plugin->getPluginName());
            // A nonzero answer asks for the next plug-in and 0 stops. With stopAfter at 2 the
            // first call gives 1 < 2 and goes on, the second gives 2 < 2 and stops.
            return int(seen.size()) < stopAfter;
        }
        std::vector<std::string> seen;
        int stopAfter = 100;
    } all, two;
    two.stopAfter = 2;
    QuilSceneInterface* scene = QuilSceneInterface::of(&host.getRenderer());
    ASSERT_NE(scene, nullptr);
    ScenePluginEnumerator* plugins = scene->getPluginEnumerator();
    EXPECT_EQ(plugins->enumPlugins(&all), 3);
    EXPECT_EQ(all.seen, (std::vector<std::string>{"FixtureBound:a", "FixtureBound:b", "FixtureMaterial:c"}));
    // The plug-in at which the callback stopped is included in the count. Without a callback
    // nothing is visited and the count is 0.
    EXPECT_EQ(plugins->enumPlugins(&two), 2);
    EXPECT_EQ(plugins->enumPlugins(nullptr), 0);
}

TEST(StandInRenderer, ScriptedEnvironmentAndAnEmptySceneMissing) {
    StandInRenderer renderer;
    QuilContext& rc = *renderer.getShadeContext(0);
    // The direction has length 2 on purpose: the script below returns the direction as a colour,
    // so a result of (0, 0, 1) shows that it was handed the unit vector.
    rc.setRay(TracePoint(0, 0, 0), Vector(0, 0, 2), 16, 0.0, 0.0, 1e18);
    IntersectionData hit;
    EXPECT_EQ(renderer.intersect(rc, hit), 0);
    renderer.evalEnvironment(rc);  // no script, no environment: black
    EXPECT_EQ(rc.mtlResult.color, Color());
    renderer.environmentScript = [](const Vector& dir) { return Color(dir.x, dir.y, dir.z); };
    renderer.evalEnvironment(rc);
    EXPECT_EQ(rc.mtlResult.color, Color(0.0f, 0.0f, 1.0f));  // along the unit ray direction
}

TEST(ProgressCallback, DisplayQueryAndFlushAreCounted) {
    ProgressCallback progress;
    EXPECT_EQ(progress.hasPendingDisplay(), 0);
    progress.pendingDisplay = 1;
    EXPECT_EQ(progress.hasPendingDisplay(), 1);
    progress.flushDisplay();
    // Each hasPendingDisplay call adds one, whatever it answers: one query before the flag was set
    // and one after it make 2.
    EXPECT_EQ(progress.displayQueries.load(), 2);
    EXPECT_EQ(progress.displayFlushes.load(), 1);
}

// Two builds report at once: each call is safe from any thread, and the text is one of theirs.
TEST(ProgressCallback, ThreadsReportTogether) {
    ProgressCallback progress;
    const auto report = [&progress](const char* text) {
        for (int i = 0; i < 2000; ++i) {
            // No display is ever pending in this test, so this only adds one query per pass, 2000
            // from each thread.
            if (progress.hasPendingDisplay()) progress.flushDisplay();
            progress.setText(text);
            progress.setCurrent(i);
            progress.update();
            progress.endText();
        }
        // endText may leave another text behind, so each thread finishes by setting its own once
        // more. Whichever thread comes last, the final change to the text is then one of these two
        // calls.
        progress.setText(text);
    };
    std::thread first(report, "Presampling displacement...");
    std::thread second(report, "Building tree...");
    first.join();
    second.join();
    const std::string text = progress.getText();
    EXPECT_TRUE(text == "Presampling displacement..." || text == "Building tree...") << text;
    // Two threads with 2000 passes each make 4000. A smaller number would mean that an increment
    // was lost between them.
    EXPECT_EQ(progress.getUpdateCalls(), 4000);
    EXPECT_EQ(progress.displayQueries.load(), 4000);
}

}  // namespace
