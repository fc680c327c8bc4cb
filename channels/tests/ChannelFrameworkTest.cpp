// The channel framework as both libraries use it: the name rule, registration into the
// output-channel table (growth, a missing table, a failed growth), the colour-element pixel value
// and colour mapping, and intersection-shader chaining.
#include <cmath>
#include <cstdint>

#include "ChannelScene.h"
#include "channels/common/ColorElementChannelCallback.h"
#include "framework/plugin/Allocation.h"

namespace {

using namespace channeltest;

// Drives render channels through the route a host takes: a plug-in is created by type name, its
// parameters are set, and setup registers its callback in the output-channel table. The index that
// setup returns ties everything together, since it selects the table entry, the fragment slot and
// the value a test reads back. Parameters therefore have to be set before setup for the registered
// callback to show them. The failed-growth test leaves the scene helper aside and builds its own
// descriptor, channel and two sequences. The table here pairs each channel type with the library
// that must be loaded to create it.
const char* const allChannels[][2] = {
    {"RenderChannelColor", colorLibrary},       {"RenderChannelNormals", colorLibrary},
    {"RenderChannelZDepth", colorLibrary},      {"RenderChannelRenderID", colorLibrary},
    {"RenderChannelVelocity", colorLibrary},    {"RenderChannelExtraTex", colorLibrary},
    {"RenderChannelCoverage", colorLibrary},    {"RenderChannelNodeID", colorLibrary},
    {"RenderChannelDRBucket", colorLibrary},    {"RenderChannelMultiMatte", multiMatteLibrary},
    {"RenderChannelObjectSelect", multiMatteLibrary},
};

// Each case gets its own scene, so a name set by one case can't carry over into the next. The
// default case leaves the parameter alone, which lets the descriptor's own value through.
TEST(ChannelFramework, NameRuleCopiesATextAndReleasesNoText) {
    struct Case {
        const char* what;
        bool set;
        ParamItem value;
        const char* expected;  // null: no name
    } cases[] = {
        {"default", false, ParamItem(), "ColorChannel"},
        {"a text", true, ParamItem::fromString("beauty"), "beauty"},
        {"the empty text", true, ParamItem::fromString(""), ""},
        {"no text", true, ParamItem::noText(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelScene scene(colorLibrary);
        Plugin* color = scene.create("RenderChannelColor");
        if (c.set) scene.set(color, "name", c.value);
        // An empty text and no text must stay distinct: the former has to come back as a valid
        // pointer to "", the latter as null. EXPECT_STREQ tells the two apart.
        const char* name = scene.callback(scene.setup(color))->getName();
        if (c.expected)
            EXPECT_STREQ(name, c.expected);
        else
            EXPECT_EQ(name, nullptr);
    }
}

TEST(ChannelFramework, FullTableOfEightGrowsToSixteenAndGivesIndexEight) {
    ChannelScene scene(colorLibrary);
    ColorElementChannelCallback others[8];
    for (auto& other : others) scene.table.channels.append(&other);
    // Precondition of the test: only a table with no spare slot has to grow on the next
    // registration. Eight entries in a capacity of 8 mean the ninth forces the step to 16.
    ASSERT_EQ(scene.table.channels.capacity(), 8);
    Plugin* normals = scene.create("RenderChannelNormals");
    // The index is the count before the append, so a table of eight entries gives 8.
    EXPECT_EQ(scene.setup(normals), 8);
    EXPECT_EQ(scene.table.channels.count(), 9);
    EXPECT_EQ(scene.table.channels.capacity(), 16);
    // Indexes handed out earlier are positions in this table, so growth must keep the old pointers
    // in their order.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(scene.table.channels[i], &others[i]);
    EXPECT_EQ(scene.callback(8)->getAlias(), 123);
}

// Every channel of both libraries: one message, index -1, nothing added; only the extra-texture
// channel chains itself in anyway. At the next sequence with a table it registers normally.
TEST(ChannelFramework, SequenceWithoutTableLogsOnceAndGivesMinusOne) {
    for (const auto& entry : allChannels) {
        SCOPED_TRACE(entry[0]);
        ChannelScene scene(entry[1]);
        // Undoes the registration made by the ChannelScene constructor. The sequence is still
        // valid, but a channel that asks it for the table finds none.
        scene.sequence().removeInterface(&scene.table);
        Plugin* plugin = scene.create(entry[0]);
        EXPECT_EQ(scene.setup(plugin), -1);
        // Comparing whole vectors checks the text and also that it was logged exactly once.
        EXPECT_EQ(scene.messages(), std::vector<std::string>{"SequenceData does not support EXT_SDATA_OUTPUT_CHANNELS interface.\n"});
        EXPECT_EQ(scene.table.channels.count(), 0);
        const bool chains = std::string(entry[0]) == "RenderChannelExtraTex";
        EXPECT_EQ(scene.sequence().intersectionShader != nullptr, chains);

        // A null sequence also gives index -1 but logs nothing. The message list is cumulative, so
        // its size staying at 1 proves that.
        ChannelScene::channel(plugin)->setupSequenceData(nullptr);
        EXPECT_EQ(ChannelScene::channel(plugin)->getChannelIndex(), -1);
        EXPECT_EQ(scene.messages().size(), 1u);

        scene.sequence().addInterface(&scene.table, 0);
        // The index is 0 because the failed attempts left the table empty.
        EXPECT_EQ(scene.setup(plugin), 0);
    }
}

// A channel built on the framework in this program, so that its table growth goes through this
// program's allocation hook.
class LocalDesc final : public QuilPluginDesc {
public:
    // params is a member and is constructed after the base class, so the base receives only its
    // address here. The parameter is added in the body, once the list exists.
    LocalDesc() : QuilPluginDesc(&params) { params.addParamString("name", "Local"); }
    uint64_t getPluginID() override { return 1; }
    // The test constructs LocalChannel itself, so this descriptor has no instances to make or
    // delete.
    Plugin* newPlugin(PluginBase*) override { return nullptr; }
    void deletePlugin(Plugin*) override {}
    int supportsInterface(InterfaceID) override { return 0; }
    const char* getName() override { return "Local"; }

    QuilParameterListDesc params;
};

class LocalChannel final : public RenderChannelBase {
public:
    explicit LocalChannel(QuilPluginDesc* desc) : RenderChannelBase(desc) {}

protected:
    // The table stores a pointer to this member, so the channel must outlive the use of its table
    // entry.
    RegionChannelCallback* prepareCallback() override { return &callback; }

private:
    ColorElementChannelCallback callback;
};

// Fails the one request a table of 16 pointers makes.
void* failSixteenPointers(size_t size) { return size == 16 * sizeof(void*) ? nullptr : std::malloc(size); }

TEST(ChannelFramework, FailedGrowthKeepsTableAndIndex) {
    LocalDesc desc;
    LocalChannel channel(&desc);
    QuilSequenceData first, second;
    OutputChannelTable roomy, full;
    first.addInterface(&roomy, 0);
    second.addInterface(&full, 0);
    // A successful registration first, so that the channel holds a valid index 0 which the failure
    // could spoil.
    channel.setupSequenceData(&first);
    ASSERT_EQ(channel.getChannelIndex(), 0);

    ColorElementChannelCallback others[8];
    for (auto& other : others) full.channels.append(&other);
    // Kept to show later that the table still uses the same storage, not a copy of equal size.
    RegionChannelCallback** storage = full.channels.data();
    // Installed only after the eight entries are in place, so the hook meets just the growth to
    // 16.
    const RawAllocationHook previous = setRawAllocationHook(failSixteenPointers);
    const char* thrown = nullptr;
    try {
        channel.setupSequenceData(&second);
    } catch (const char* text) {
        thrown = text;
    }
    // The hook must be restored before the first ASSERT, which leaves the test on failure and
    // would otherwise keep the failing hook in force for later tests.
    setRawAllocationHook(previous);
    ASSERT_NE(thrown, nullptr);
    // rfind with position 0 matches only at the start, so this is a prefix test and the rest of
    // the message is free. The 128 bytes are 16 pointers of 8 bytes.
    EXPECT_EQ(std::string(thrown).rfind("Memory allocation failure; 128 bytes requested;", 0), 0u) << thrown;
    EXPECT_EQ(full.channels.count(), 8);
    EXPECT_EQ(full.channels.capacity(), 8);
    EXPECT_EQ(full.channels.data(), storage);
    EXPECT_EQ(channel.getChannelIndex(), 0);
    // The tables are declared after the sequences and are destroyed before them, so they are taken
    // out here to leave no sequence listing a dead table.
    first.removeInterface(&roomy);
    second.removeInterface(&full);
}

// filtering 0 divides the accumulated colour by the weight without a guard.
TEST(ChannelFramework, ColorPixelValueFromFilteredOrAccumulatedFragment) {
    ChannelScene scene(colorLibrary);
    Plugin* filtered = scene.create("RenderChannelColor");
    Plugin* accumulated = scene.create("RenderChannelColor");
    scene.set(accumulated, "filtering", ParamItem::fromBool(false));
    const int fi = scene.setup(filtered), ai = scene.setup(accumulated);
    DefaultFragment filteredFragment, accumulatedFragment;
    // Both fragments get the same colour and weight 2, so the result alone shows whether the
    // division took place: 1 stays 1 on the filtered path and becomes 0.5 on the accumulated one.
    for (DefaultFragment* f : {&filteredFragment, &accumulatedFragment}) {
        f->setLayout(scene.layout.data(), int(scene.layout.size()));
        f->reset(2.0f);
        const Color value(1.0f, 0.0f, -1.0f);
        f->setChannelValue(fi, &value);
        f->setChannelValue(ai, &value);
    }
    Color out(9.0f, 9.0f, 9.0f);
    scene.callback(fi)->getPixelValue(nullptr, nullptr, &out, &accumulatedFragment, &filteredFragment, nullptr, fi);
    expectColor(out, Color(1.0f, 0.0f, -1.0f), "filtered, undivided");
    scene.callback(ai)->getPixelValue(nullptr, nullptr, &out, &accumulatedFragment, &filteredFragment, nullptr, ai);
    expectColor(out, Color(0.5f, 0.0f, -0.5f), "accumulated over weight 2");

    // With weight 0 the three components cover the floating-point outcomes: 1/0 is +infinity, 0/0
    // is NaN and -1/0 is -infinity.
    accumulatedFragment.weight = 0.0f;
    scene.callback(ai)->getPixelValue(nullptr, nullptr, &out, &accumulatedFragment, nullptr, nullptr, ai);
    EXPECT_TRUE(std::isinf(out.r) && out.r > 0.0f);
    EXPECT_TRUE(std::isnan(out.g));
    EXPECT_TRUE(std::isinf(out.b) && out.b < 0.0f);

    // The fragment that is needed is absent, or out is null: nothing is written.
    out = Color(9.0f, 9.0f, 9.0f);
    // Each call supplies only the fragment the channel does not read, which shows that neither
    // path falls back to the other.
    scene.callback(ai)->getPixelValue(nullptr, nullptr, &out, nullptr, &filteredFragment, nullptr, ai);
    scene.callback(fi)->getPixelValue(nullptr, nullptr, &out, &accumulatedFragment, nullptr, nullptr, fi);
    expectColor(out, Color(9.0f, 9.0f, 9.0f));
    scene.callback(fi)->getPixelValue(nullptr, nullptr, nullptr, &accumulatedFragment, &filteredFragment, nullptr, fi);
}

class DoublingMapper : public ColorMapper {
public:
    Color mapColor(const Color& value, double x, double y, int flags) override {
        ++calls;
        // The arguments are recorded so the test can check that the position reaches the mapper
        // unchanged.
        seenX = x, seenY = y, seenFlags = flags;
        return value * 2.0f;
    }
    int calls = 0;
    double seenX = 0.0, seenY = 0.0;
    // Starts at -1 so that a received 0 differs from no call at all.
    int seenFlags = -1;
};

TEST(ChannelFramework, ColorMappingOnlyWhenTheChannelAsksForIt) {
    ChannelScene scene(colorLibrary);
    Plugin* unmapped = scene.create("RenderChannelColor");
    Plugin* mapped = scene.create("RenderChannelColor");
    // color_mapping is a bool parameter, and the integer 5 shows that a nonzero integer turns it
    // on.
    scene.set(mapped, "color_mapping", ParamItem::fromInt(5));
    RegionChannelCallback* off = scene.callback(scene.setup(unmapped));
    RegionChannelCallback* on = scene.callback(scene.setup(mapped));
    DoublingMapper mapper;
    Color value(0.1f, 0.2f, 0.3f);
    off->applyColorMapping(&value, nullptr, &mapper, nullptr, 3.0, 4.0);
    expectColor(value, Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(mapper.calls, 0);
    on->applyColorMapping(&value, nullptr, nullptr, nullptr, 3.0, 4.0);
    expectColor(value, Color(0.1f, 0.2f, 0.3f), "no mapper given");
    // Doubling makes the number of applications visible: 0.1 becomes 0.2 after one and would be
    // 0.4 after two.
    on->applyColorMapping(&value, nullptr, &mapper, nullptr, 3.0, 4.0);
    expectColor(value, Color(0.2f, 0.4f, 0.6f));
    EXPECT_EQ(mapper.calls, 1);
    EXPECT_EQ(mapper.seenX, 3.0);
    EXPECT_EQ(mapper.seenY, 4.0);
    EXPECT_EQ(mapper.seenFlags, 0);
}

// Registering a chained channel again into a sequence whose chain already holds it leaves the
// chain as it is: each hit runs every shader once.
TEST(ChannelFramework, SecondRegistrationIntoTheSameSequenceDoesNotChainAgain) {
    ChannelScene scene(colorLibrary);
    Plugin* first = scene.create("RenderChannelExtraTex");
    Plugin* second = scene.create("RenderChannelExtraTex");
    scene.set(first, "texmap", ParamItem::fromAColor(AColor(1.0f, 0.0f, 0.0f, 1.0f)));
    scene.set(second, "texmap", ParamItem::fromAColor(AColor(0.0f, 1.0f, 0.0f, 1.0f)));
    scene.setup(first);
    const int b = scene.setup(second);
    const int again = scene.setup(first);  // registered again: a new table entry, no new link
    EXPECT_EQ(again, 2);
    // Two channels make two links, top and the one before it, whose own previous is null. Linking
    // the first channel again would add a third link or close a loop.
    QuilIntersectionShader* top = scene.sequence().intersectionShader;
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->getPrevious(), nullptr);
    EXPECT_EQ(top->getPrevious()->getPrevious(), nullptr);
    scene.shadeHit();
    EXPECT_EQ(scene.hit.shadeCalls, 1);
    // The first channel writes its red to index 2, the one from its latest registration.
    expectColor(scene.colorAt(again), Color(1.0f, 0.0f, 0.0f));
    expectColor(scene.colorAt(b), Color(0.0f, 1.0f, 0.0f));
}

}  // namespace
