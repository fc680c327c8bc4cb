// The shading context's material services, the settings record and the log's status level.
#include <gtest/gtest.h>

#include "MaterialTestDoubles.h"
#include "framework/plugin/PluginBase.h"
#include "qutils/Fragment.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"

using namespace QUtils;

namespace {

// Drives shading contexts against a scripted tracer and recorders instead of a scene. A context
// spawned from another takes its start from the parent, asks the script for an answer and keeps it
// in its own result and hit fields, while the recorder notes the ray. Contexts obtained from
// newSpawnContext or newSameContext are given back to the parent through releaseContext. The later
// tests look up interfaces by ID, find the settings record through the renderer's sequence data,
// read back log levels and check that the test doubles answer for the interfaces they stand in
// for.
TEST(MaterialContext, TraceUnitDirTracesTheSpawnedContextItselfAndRecordsIt) {
    ListTraceScript script;
    TraceAnswer hit;
    hit.color = Color(0.25f, 0.5f, 0.75f);
    hit.hitKind = 2;
    hit.distance = 3.5;
    // One answer serves both traces of this test, the reflected one and the spawned one further
    // down.
    script.answers = {hit};
    ListRecorder recorder;
    QuilContext sc;
    sc.traceScript = &script;
    sc.recorder = &recorder;
    // The parent's flag differs from the spawn's, so flags inherited or merged from the parent
    // would show in the record.
    sc.rayFlags = QuilContext::RAY_CAMERA;
    sc.shadePoint = TracePoint(1.0, 2.0, 3.0);

    QuilContext* reflected = sc.newSpawnContext(0, Color(0.5f, 0.5f, 0.5f), QuilContext::RAY_REFLECT, Vector());
    EXPECT_EQ(reflected->traceUnitDir(Vector(0.0f, 1.0f, 0.0f), 0.0, 7.0), hit.color);
    // Spawning and tracing together leave one entry, not one each.
    ASSERT_EQ(recorder.spawns.size(), 1u);
    EXPECT_EQ(recorder.spawns[0].direction, Vector(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(recorder.spawns[0].weight, Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(recorder.spawns[0].flags, QuilContext::RAY_REFLECT);  // the spawn's flags alone
    EXPECT_EQ(recorder.spawns[0].end, 7.0);
    EXPECT_EQ(reflected->rayOrigin, TracePoint(1.0, 2.0, 3.0));  // from the shading point
    EXPECT_EQ(reflected->hitKind, 2);
    EXPECT_EQ(reflected->hitDistance, 3.5);
    sc.releaseContext(reflected);

    QuilContext* spawned = sc.newSpawnContext(1, Color(1.0f, 1.0f, 1.0f), 0, Vector());
    // Here the ray is set by hand, and traceCurrentRay takes it from the context instead of from
    // arguments.
    spawned->setRay(TracePoint(), Vector(1.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 0.0, 1e18);
    EXPECT_EQ(spawned->traceCurrentRay(), hit.color);
    EXPECT_EQ(spawned->mtlResult.color, hit.color);
    // The scripted answer sets no alpha of its own, so it counts as fully opaque.
    EXPECT_EQ(spawned->mtlResult.alpha, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(spawned->hitKind, 2);
    EXPECT_EQ(spawned->hitDistance, 3.5);
    sc.releaseContext(spawned);
    EXPECT_EQ(recorder.spawns.size(), 2u);
}

TEST(MaterialContext, ATracedContextKeepsAllFourColoursAndTheAnswersFragments) {
    // Declared before the two lists built on it, so that it outlives them.
    DefaultFragmentManager manager(4);
    FragmentList shaded(&manager), own(&manager);
    TraceAnswer hit;
    hit.color = Color(0.25f, 0.5f, 0.75f);
    // All four colours differ, so any two stored in each other's place fail the checks below.
    hit.alpha = Color(0.5f, 0.5f, 0.5f);
    hit.transparency = Color(0.1f, 0.2f, 0.3f);
    hit.alphaTransparency = Color(0.4f, 0.5f, 0.6f);
    hit.fragments = &shaded;
    ListTraceScript script;
    script.answers = {hit};
    QuilContext sc;
    sc.traceScript = &script;
    QuilContext* traced = sc.newSpawnContext(0, Color(1.0f, 1.0f, 1.0f), QuilContext::RAY_REFRACT, Vector());
    traced->traceUnitDir(Vector(0.0f, 0.0f, -1.0f), 0.0, 1e18);
    EXPECT_EQ(traced->mtlResult.color, hit.color);
    EXPECT_EQ(traced->mtlResult.alpha, hit.alpha);
    EXPECT_EQ(traced->mtlResult.transparency, hit.transparency);
    EXPECT_EQ(traced->mtlResult.alphaTransparency, hit.alphaTransparency);
    // The context takes the address of the answer's list, not a copy, so that list has to live as
    // long as the context uses it.
    EXPECT_EQ(traced->fragments, &shaded);
    // A context that already has a list keeps its own.
    traced->fragments = &own;
    // The script offers the shaded list again; the context's own list must win, or fragments
    // already collected there would be lost from view.
    traced->traceUnitDir(Vector(0.0f, 0.0f, -1.0f), 0.0, 1e18);
    EXPECT_EQ(traced->fragments, &own);
    sc.releaseContext(traced);
}

TEST(MaterialContext, SameContextKeepsTheRayAndFlipNormalTurnsEveryNormal) {
    QuilContext sc;
    // The span is twice the direction, so the checks can tell whether the two were swapped.
    sc.setRay(TracePoint(1.0, 2.0, 3.0), Vector(0.0f, 0.0f, -1.0f), Vector(0.0f, 0.0f, -2.0f), 0.5, 9.0);
    QuilContext* same = sc.newSameContext();
    EXPECT_EQ(same->parent, &sc);
    EXPECT_EQ(same->rayDir, Vector(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(same->raySpan, Vector(0.0f, 0.0f, -2.0f));
    EXPECT_EQ(same->rayEnd, 9.0);
    sc.releaseContext(same);

    // Rays spawned from here are new rays with serials of their own, never 0; the same
    // context is the same ray.
    sc.raySerial = QuilContext::nextRaySerial();
    QuilContext* first = sc.newSpawnContext(0, Color(1.0f, 1.0f, 1.0f), 0, Vector());
    QuilContext* second = sc.newSpawnContext(0, Color(1.0f, 1.0f, 1.0f), 0, Vector());
    same = sc.newSameContext();
    EXPECT_GT(sc.raySerial, 0);
    // Only a rising order is asked for, not consecutive numbers: the parent drew its serial first,
    // then each spawn in the order it was made.
    EXPECT_GT(first->raySerial, sc.raySerial);
    EXPECT_GT(second->raySerial, first->raySerial);
    EXPECT_EQ(same->raySerial, sc.raySerial);
    for (QuilContext* c : {first, second, same}) sc.releaseContext(c);

    sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = Vector(0.0f, 0.0f, 1.0f);
    sc.flipNormal();
    EXPECT_EQ(sc.normalFlipped, 1);
    EXPECT_EQ(sc.bumpedNormal, Vector(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(sc.geomNormal, Vector(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(sc.smoothNormal, Vector(0.0f, 0.0f, -1.0f));
    // The flag toggles rather than counts: a second flip brings it back to 0, not on to 2.
    sc.flipNormal();
    EXPECT_EQ(sc.normalFlipped, 0);
}

// A scripted hit sets the traced context up there: point, side and normals; a miss leaves
// them, as does a hit without a normal for the normals.
TEST(MaterialContext, ScriptedHitsSetTheTracedContextUpAtTheHit) {
    ListTraceScript script;
    TraceAnswer far, plain, miss;
    // A hitID other than 0 marks these two as hits; the miss keeps its default of 0, although it
    // carries a distance.
    far.hitID = plain.hitID = 4;
    far.distance = 2.0;
    far.backSide = 1;
    far.normal = Vector(0.0f, 0.0f, -1.0f);
    // Neither a normal nor a back side is given here, so this answer shows which fields a hit
    // resets and which it leaves.
    plain.distance = 1.0;
    miss.distance = 5.0;
    script.answers = {far, plain, miss};
    QuilContext sc;
    sc.traceScript = &script;
    sc.shadePoint = TracePoint(1.0, 2.0, 3.0);
    // The starting normals point along y, unlike the scripted one, so the later checks cannot pass
    // on inherited values.
    sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = Vector(0.0f, 1.0f, 0.0f);
    QuilContext* spawned = sc.newSpawnContext(1, Color(1.0f, 1.0f, 1.0f), 0x8004, Vector());
    spawned->traceUnitDir(Vector(0.0f, 0.0f, -1.0f), 0.0, 1e18);
    // The parent's point plus distance times direction: (1, 2, 3) + 2 * (0, 0, -1).
    EXPECT_EQ(spawned->shadePoint, TracePoint(1.0, 2.0, 1.0));
    EXPECT_EQ(spawned->shadePointF, Vector(1.0f, 2.0f, 1.0f));
    EXPECT_EQ(spawned->hitDistance, 2.0);
    EXPECT_EQ(spawned->backSide, 1);
    for (const Vector& n : {spawned->bumpedNormal, spawned->geomNormal, spawned->smoothNormal})
        EXPECT_EQ(n, Vector(0.0f, 0.0f, -1.0f));
    spawned->traceUnitDir(Vector(1.0f, 0.0f, 0.0f), 0.0, 1e18);
    // Each trace starts from the parent's point again, giving (1, 2, 3) + (1, 0, 0). Starting from
    // the previous hit at (1, 2, 1) would give (2, 2, 1).
    EXPECT_EQ(spawned->shadePoint, TracePoint(2.0, 2.0, 3.0));
    // The side is taken from each hit, so the 1 left by the first answer does not stick, whereas
    // the normals do.
    EXPECT_EQ(spawned->backSide, 0);
    EXPECT_EQ(spawned->bumpedNormal, Vector(0.0f, 0.0f, -1.0f));
    spawned->traceUnitDir(Vector(1.0f, 0.0f, 0.0f), 0.0, 1e18);
    // Treating the miss as a hit at its distance of 5 would have moved the point to (6, 2, 3).
    EXPECT_EQ(spawned->shadePoint, TracePoint(2.0, 2.0, 3.0));
    EXPECT_EQ(spawned->hitInfo.hitID, 0u);
    sc.releaseContext(spawned);
}

// A spawn starts at the hit with its record and skip tag, keeps the path's wavelength and its
// colour, and asks nothing of the result options; the second hit point follows the hit record.
TEST(MaterialContext, SpawnsKeepTheHitRecordAndThePathsWavelength) {
    QuilContext sc;
    // The contexts keep this record by pointer, as the rayResult check shows, so it has to outlive
    // its use in them.
    IntersectionData hit;
    hit.hitID = 9;
    hit.point = TracePoint(1.0, 2.0, 3.0);
    sc.setRayResult(hit, 1);
    EXPECT_EQ(sc.secondHitPoint, hit.point);
    sc.wavelength = 0.5f;
    sc.spectralColor = Color(0.25f, 0.5f, 1.0f);
    // Both fields are made non-zero on the parent only so that a spawn copying them would be
    // caught.
    sc.resultOptions = QuilContext::RESULT_ALPHA;
    sc.resultFlags = QuilContext::RESULT_MATTE;
    QuilContext* spawned = sc.newSpawnContext(0, Color(1.0f, 1.0f, 1.0f), 0x8004, Vector());
    EXPECT_EQ(spawned->rayResult, &hit);
    // The tag is the hitID of the record the ray leaves from.
    EXPECT_EQ(spawned->skipTag, 9u);
    EXPECT_EQ(spawned->rayOrigin, hit.point);
    EXPECT_EQ(spawned->wavelength, 0.5f);
    EXPECT_EQ(spawned->spectralColor, Color(0.25f, 0.5f, 1.0f));
    EXPECT_EQ(spawned->resultOptions, 0);
    EXPECT_EQ(spawned->resultFlags, 0);
    sc.releaseContext(spawned);
    sc.resultFlags = 0;
    sc.clear();
    EXPECT_EQ(sc.secondHitPoint, TracePoint());
    // A fresh context starts at white, the factor that changes nothing when multiplied in.
    EXPECT_EQ(QuilContext().spectralColor, Color(1.0f, 1.0f, 1.0f));
}

TEST(MaterialContext, CurrentVolumeSkipsInnerVolumesAndStopsAtTheStackEnds) {
    QuilVolume outer, inner;
    QuilContext sc;
    EXPECT_EQ(sc.currentVolume(), nullptr);
    sc.volumes[0] = &outer;
    sc.volumes[1] = &inner;
    sc.numVolumes = 2;
    // The innermost volume is the last one entered, at numVolumes - 1. The argument counts
    // outwards from there, so 1 gives volumes[0] and 2 falls below the stack.
    EXPECT_EQ(sc.currentVolume(), &inner);
    EXPECT_EQ(sc.currentVolume(1), &outer);
    EXPECT_EQ(sc.currentVolume(2), nullptr);
    // A negative skip would point at volumes[2], past the two in use.
    EXPECT_EQ(sc.currentVolume(-1), nullptr);
    sc.numVolumes = 99;  // a count past the stack reads nothing outside it
    EXPECT_EQ(sc.currentVolume(), nullptr);
}

// An interface that carries nothing but its ID, so a lookup has only the number to match on.
class AnyInterface : public PluginInterface {
public:
    explicit AnyInterface(InterfaceID id) : id(id) {}
    InterfaceID getInterfaceID() const override { return id; }
    PluginBase* getPlugin() override { return nullptr; }
    InterfaceID id;
};

TEST(InterfaceLookup, ComparesAllSixtyFourBits) {
    AnyInterface wide(0x2005072410ULL);
    PluginBase object;
    object.addInterface(&wide, 0);
    EXPECT_EQ(object.getInterface(0x2005072410ULL), &wide);
    // This is the low 32 bits of the registered ID; a lookup that narrowed IDs to 32 bits would
    // find the interface here.
    EXPECT_EQ(object.getInterface(0x05072410ULL), nullptr);
    object.removeInterface(&wide);
}

TEST(MaterialSettings, ChannelsByAliasAndTracedSetsComeFromTheSequenceData) {
    StandInRenderer renderer;
    QuilContext* sc = renderer.getShadeContext(0);
    ListChannelWriter writer;
    sc->channelWriter = &writer;
    EXPECT_EQ(writeChannelByAlias(*sc, 102, Color(1.0f, 1.0f, 1.0f)), 0);  // no record
    // Without a settings record the call still returns a set that can be read, with -1 standing
    // for no channel.
    EXPECT_EQ(RenderChannelsInfo::reflectChannels(*sc)->indices[0], -1);

    MaterialSettings settings;
    settings.setChannelAlias(102, 4);
    settings.setChannelAlias(102, 6);  // a second registration moves the alias
    settings.reflectChannels.indices[1] = 8;
    renderer.sequence.addInterface(&settings, 0);
    EXPECT_EQ(writeChannelByAlias(*sc, 102, Color(0.5f, 0.5f, 0.5f)), 1);
    EXPECT_EQ(writeChannelByAlias(*sc, 103, Color(0.5f, 0.5f, 0.5f)), 0);
    // The writer was attached from the start, so a single entry also proves that the two calls
    // returning 0 wrote nothing.
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(writer.writes[0].first, 6);
    EXPECT_EQ(RenderChannelsInfo::reflectChannels(*sc)->indices[1], 8);
    // The reflection and refraction sets are separate: index 1 was given to the first alone.
    EXPECT_EQ(RenderChannelsInfo::refractChannels(*sc)->indices[1], -1);
    EXPECT_EQ(getMaterialSettings(*sc), &settings);
    // settings is declared after renderer and is destroyed first, so it must leave the sequence
    // before the test ends. Removing it here also gives the next call a sequence without a record.
    renderer.sequence.removeInterface(&settings);

    // A record of floats goes to the writer's float form, under the same alias rule.
    const float record[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    EXPECT_EQ(writeChannelByAlias(*sc, 131, record, 6), 0);  // no record in the sequence
    settings.setChannelAlias(131, 9);
    renderer.sequence.addInterface(&settings, 0);
    EXPECT_EQ(writeChannelByAlias(*sc, 131, record, 6), 1);
    // Alias 132 was never registered, so having the settings record in place is not enough for a
    // write.
    EXPECT_EQ(writeChannelByAlias(*sc, 132, record, 6), 0);
    renderer.sequence.removeInterface(&settings);
    ASSERT_EQ(writer.records.size(), 1u);
    EXPECT_EQ(writer.records[0].first, 9);
    EXPECT_EQ(writer.records[0].second, std::vector<float>(record, record + 6));
    EXPECT_EQ(writer.writes.size(), 1u);  // no colour write

    // Return values are ignored in this loop because 102 and 131 may already hold places, and the
    // table can then fill before the last alias.
    for (int alias = 0; alias < MaterialSettings::maxAliases; ++alias) settings.setChannelAlias(alias, alias);
    // Alias 1000 would need a new place, and a full table answers 0 instead of replacing an entry.
    EXPECT_EQ(settings.setChannelAlias(1000, 1), 0);  // full
}

TEST(RendererLog, StatusIsAThirdLevelBesideInformationAndWarning) {
    ProgressCallback log;
    log.info("map %d\n", 1);
    log.warning("bad %s\n", "value");
    log.status("loaded\n");
    const std::vector<ProgressCallback::Message> messages = log.getMessages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].level, ProgressCallback::Warning);
    EXPECT_EQ(messages[2].level, ProgressCallback::Status);
    EXPECT_EQ(messages[2].text, "loaded\n");
    // Pins down only that information is not reported as status; its own level is left open.
    EXPECT_NE(messages[0].level, ProgressCallback::Status);
}

}  // namespace

namespace {

TEST(TestDoubles, AnswerTheirInterfacesByID) {
    ConstColorTexture colour(AColor(1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_NE(PluginBase::getInterface(&colour, TextureInterfaceIDs::Texture), nullptr);
    EXPECT_NE(PluginBase::getInterface(&colour, TextureInterfaceIDs::RTTex), nullptr);
    ConstFloatTexture number(0.5f);
    EXPECT_NE(PluginBase::getInterface(&number, TextureInterfaceIDs::TextureFloat), nullptr);
    ConstIntTexture integer(3);
    // An integer texture must not answer for the float interface: a null result is the expected
    // outcome here, not a failed lookup.
    EXPECT_EQ(PluginBase::getInterface(&integer, TextureInterfaceIDs::TextureFloat), nullptr);
    EXPECT_NE(PluginBase::getInterface(&integer, TextureInterfaceIDs::TextureInt), nullptr);
    FixedUVWGen uvw{Transform()};
    EXPECT_NE(PluginBase::getInterface(&uvw, TextureInterfaceIDs::UVWGen), nullptr);
    FixedRenderChannel channel(4);
    // The cast relies on the lookup having matched this very ID, and the result is checked for
    // null before use.
    auto* rc = static_cast<RenderChannelInterface*>(PluginBase::getInterface(&channel, RenderChannelInterface::ID));
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->getChannelIndex(), 4);
    IdentityShadeInstance instance;
    EXPECT_NE(PluginBase::getInterface(&instance, ObjectShadeInstanceID), nullptr);
    ScriptedVolume glass(1.5f);
    QuilContext sc;
    EXPECT_EQ(glass.getIOR(sc), 1.5f);
}

}  // namespace
