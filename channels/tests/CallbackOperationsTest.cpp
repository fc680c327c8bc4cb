// The thirteen operations of every callback class of both libraries, one row per callback as
// registration leaves it. Values: start (1, 2, 3) or 0.75 or 7; weight (0.5, 1, 3), whose
// average is 1.5; the fragments hold `stored` for the channel, the accumulated one with weight 2,
// render ID 42 and normal (2, 4, 6), the filtered one with normal (3, 5, 7).
#include <cstring>
#include <utility>

#include "ChannelScene.h"

namespace {

using namespace channeltest;

// Raw storage for one channel value: three 4-byte slots hold a colour, a vector, a float or the
// bits of an int, with unused slots zero.
struct V {
    float f[3] = {0.0f, 0.0f, 0.0f};
};
V C(float r, float g, float b) {
    V v;
    v.f[0] = r, v.f[1] = g, v.f[2] = b;
    return v;
}
V F(float x) { return C(x, 0.0f, 0.0f); }
// Copies the bits of the int instead of converting it, since integer channels read the slot as an
// int.
V I(int n) {
    V v;
    std::memcpy(v.f, &n, sizeof n);
    return v;
}

// One callback's setup and expected results. Each operation is tested from a fresh copy of start,
// so no expected value builds on another.
struct Row {
    const char* what;
    const char* plugin;
    const char* library;
    std::vector<std::pair<const char*, ParamItem>> params;
    int slot;  // the callback's index in the table
    int dataType, alias;
    const char* name;
    int flag;
    V start, cleared, init;
    V sample, added;
    V other, merged0, merged1, merged1Keep;  // mergeMode 0; mergeMode 1 with keepFlag 0 and 1
    V scaled0, scaled1;                      // mergeMode 0 and 1
    V stored, pixelBoth, pixelNone;          // out from both fragments; from none (start kept or a fallback)
    AColor aa;                               // getAAColor of start
    int alphaSlot = -1;                      // holds 0.5 in both fragments
};

const V colorStart = C(1, 2, 3), colorSample = C(0.5f, 0.25f, 0.125f), colorOther = C(2, 4, 6);
const AColor noAA(0, 0, 0, 0);
const ParamItem yes = ParamItem::fromBool(true), no = ParamItem::fromBool(false);

// The colour element's policy with the given name and anti-aliasing colour.
Row colorElement(const char* what, const char* plugin, const char* library,
                 std::vector<std::pair<const char*, ParamItem>> params, int slot, const char* name, AColor aa) {
    // Shared expectations for the additive colour callback. The merge weights each component: 1 +
    // 2 * 0.5 = 2, 2 + 4 * 1 = 6, 3 + 6 * 3 = 21, the same in both modes and with the keep flag.
    // The pixel value is the filtered (4, 8, 12), not divided by a weight.
    return Row{what, plugin, library, std::move(params), slot, 2, 1000, name, 0,
               colorStart, C(0, 0, 0), C(0, 0, 0),
               colorSample, C(1.5f, 2.25f, 3.125f),
               colorOther, C(2, 6, 21), C(2, 6, 21), C(2, 6, 21),
               C(0.5f, 2, 9), C(0.5f, 2, 9),
               C(4, 8, 12), C(4, 8, 12), colorStart, aa};
}

std::vector<Row> rows() {
    std::vector<Row> r;
    r.push_back(colorElement("colour", "RenderChannelColor", colorLibrary, {}, 0, "ColorChannel", noAA));
    r.push_back(colorElement("colour with AA", "RenderChannelColor", colorLibrary, {{"consider_for_aa", yes}}, 0,
                             "ColorChannel", AColor(1, 2, 3, 0)));
    // Takes part in anti-aliasing by default, unlike the colour channel, so its variant row
    // switches that off.
    r.push_back(colorElement("extra texture", "RenderChannelExtraTex", colorLibrary, {}, 0, "ExtraTexChannel",
                             AColor(1, 2, 3, 0)));
    r.push_back(colorElement("extra texture without AA", "RenderChannelExtraTex", colorLibrary,
                             {{"consider_for_aa", no}}, 0, "ExtraTexChannel", noAA));
    r.push_back(colorElement("multi-matte", "RenderChannelMultiMatte", multiMatteLibrary, {}, 0, "MultiMatte", noAA));
    r.push_back(colorElement("object select filter", "RenderChannelObjectSelect", multiMatteLibrary, {}, 1,
                             "ObjectSelect_filter", noAA));
    // A sample replaces the value, while merges and scales leave start alone. The pixel value is
    // the filtered fragment's normal (3, 5, 7), so the stored 9s must not show up.
    r.push_back(Row{"normals", "RenderChannelNormals", colorLibrary, {}, 0, 5, 123, "Normals", 1,
                    colorStart, C(0, 0, 0), colorStart, colorSample, colorSample,
                    colorOther, colorStart, colorStart, colorStart, colorStart, colorStart,
                    C(9, 9, 9), C(3, 5, 7), colorStart, noAA});
    // Without filtering the accumulated normal is divided by its weight: (2, 4, 6) / 2 = (1, 2,
    // 3).
    r.push_back(Row{"normals unfiltered", "RenderChannelNormals", colorLibrary, {{"filtering", no}}, 0, 5, 123,
                    "Normals", 1, colorStart, C(0, 0, 0), colorStart, colorSample, colorSample,
                    colorOther, colorStart, colorStart, colorStart, colorStart, colorStart,
                    C(9, 9, 9), C(1, 2, 3), colorStart, noAA});
    // Clearing writes -1 but initValue leaves the 7. The pixel value comes from the accumulated
    // fragment's render ID, 42, not from the stored 5; without fragments it is -1.
    r.push_back(Row{"render ID", "RenderChannelRenderID", colorLibrary, {}, 0, 4, 114, "RenderID", 1,
                    I(7), I(-1), I(7), I(9), I(9), I(11), I(7), I(7), I(7), I(7), I(7),
                    I(5), I(42), I(-1), noAA});
    // A merge takes the other value unweighted, 0.25, except in mode 1 with the keep flag, where
    // 0.75 stays. Without fragments the result is -1 and not the start value.
    r.push_back(Row{"coverage", "RenderChannelCoverage", colorLibrary, {}, 0, 1, 10, "Coverage", 0,
                    F(0.75f), F(0), F(0), F(0.5f), F(0.5f), F(0.25f), F(0.25f), F(0.25f), F(0.75f),
                    F(0.75f), F(0.75f), F(0.5f), F(2), F(-1), noAA});
    // Merges follow the same keep rule as coverage, but clearing gives -1, initValue 0, and the
    // pixel value is the stored 5.
    r.push_back(Row{"node ID", "RenderChannelNodeID", colorLibrary, {}, 0, 4, 116, "ObjectID", 0,
                    I(7), I(-1), I(0), I(9), I(9), I(11), I(11), I(11), I(7), I(7), I(7),
                    I(5), I(5), I(0), noAA});
    // Z depth: the sample is (z, weight) = (-500, 0.5) in modes 1 and 2, (-250, 0.5) in mode 0.
    r.push_back(Row{"Z depth mode 1", "RenderChannelZDepth", colorLibrary, {}, 0, 1, 117, "ZDepth", 0,
                    F(0.75f), F(0), F(0), C(-500, 0.5f, 0), F(1.0f), F(0.25f), F(1.125f), F(1.125f), F(1.125f),
                    F(1.125f), F(1.125f), F(0.5f), F(0.5f), F(0), noAA});
    // The sample replaces the value with 0.25 instead of adding to it. Merge mode 0 adds 0.25 *
    // 1.5 to 0.75, giving 1.125; the pixel value is 0.5 divided by the weight 2.
    r.push_back(Row{"Z depth mode 0", "RenderChannelZDepth", colorLibrary, {{"filtering", no}}, 0, 1, 117, "ZDepth",
                    0, F(0.75f), F(0), F(0), C(-250, 0.5f, 0), F(0.25f), F(0.25f), F(1.125f), F(0.25f), F(0.75f),
                    F(1.125f), F(1.125f), F(0.5f), F(0.25f), F(0), noAA});
    // initValue starts at 1e18 while a cleared buffer holds 0. Each merge expects the other,
    // smaller value 0.25, and scaling changes nothing.
    r.push_back(Row{"Z depth mode 2", "RenderChannelZDepth", colorLibrary, {{"filtering", ParamItem::fromInt(2)}}, 0,
                    1, 117, "ZDepth", 0, F(0.75f), F(0), F(1e18f), C(-500, 0.5f, 0), F(1.0f), F(0.25f), F(0.25f),
                    F(0.25f), F(0.25f), F(0.75f), F(0.75f), F(0.5f), F(0.5f), F(0), noAA});
    // Velocity: sample (0.5, -2, 5), z ignored, clamped, max 1.
    r.push_back(Row{"velocity", "RenderChannelVelocity", colorLibrary, {}, 0, 5, 113, "Velocity", 0,
                    colorStart, C(0, 0, 0), C(0, 0, 0), C(0.5f, -2, 5), C(1.5f, 1, 3),
                    colorOther, C(4, 8, 12), C(4, 8, 12), C(4, 8, 12), C(1.5f, 3, 4.5f), C(1.5f, 3, 4.5f),
                    C(4, 8, 12), C(4, 8, 12), colorStart, noAA});
    // The sample replaces the value after clamping to -1..1 and dropping z, so (0.5, -2, 5)
    // becomes (0.5, -1, 0). The stored (4, 8, 12) is divided by the weight 2 for the pixel.
    r.push_back(Row{"velocity unfiltered", "RenderChannelVelocity", colorLibrary, {{"filtering", no}}, 0, 5, 113,
                    "Velocity", 0, colorStart, C(0, 0, 0), C(0, 0, 0), C(0.5f, -2, 5), C(0.5f, -1, 0),
                    colorOther, C(4, 8, 12), colorOther, colorStart, C(1.5f, 3, 4.5f), C(1.5f, 3, 4.5f),
                    C(4, 8, 12), C(2, 4, 6), colorStart, noAA});
    // No operation may change the value, and the stored 5 is ignored: the 7 stays throughout.
    r.push_back(Row{"bucket", "RenderChannelDRBucket", colorLibrary, {}, 0, 4, 134, "DR", 1,
                    I(7), I(7), I(7), I(9), I(7), I(11), I(7), I(7), I(7), I(7), I(7),
                    I(5), I(7), I(7), noAA});
    Row select{"object select colour", "RenderChannelObjectSelect", multiMatteLibrary, {}, 0, 2, 1000,
               "ObjectSelect", 0, colorStart, C(0, 0, 0), C(0, 0, 0), colorSample, colorSample,
               colorOther, C(4, 8, 12), colorOther, colorOther, C(1.5f, 3, 4.5f), colorStart,
               C(4, 8, 12), C(8, 16, 24), colorStart, noAA};
    // The fragments then hold alpha 0.5 in slot 2, so the pixel value is (4, 8, 12) / 0.5 = (8,
    // 16, 24).
    select.alphaSlot = 2;
    r.push_back(select);
    select.what = "object select colour with AA";
    select.params = {{"consider_for_aa", yes}};
    select.aa = AColor(1, 2, 3, 0);
    r.push_back(select);
    // The keep flag has no effect here: mode 1 gives 0.25 either way. The average weight gives
    // 0.75 + 0.25 * 1.5 = 1.125 in mode 0.
    Row alpha{"object select alpha", "RenderChannelObjectSelect", multiMatteLibrary, {}, 2, 1, 1000,
              "ObjectSelect_alpha", 0, F(0.75f), F(0), F(0), F(0.5f), F(0.5f), F(0.25f), F(1.125f), F(0.25f),
              F(0.25f), F(1.125f), F(0.75f), F(0.5f), F(0.5f), F(0.75f), noAA};
    r.push_back(alpha);
    alpha.what = "object select alpha with AA";
    alpha.params = {{"consider_for_aa", yes}};
    alpha.aa = AColor(0, 0, 0, 0.75f);
    r.push_back(alpha);
    return r;
}

// A value buffer: one element of the row's type at the front, the rest scribbled.
struct Value {
    // Copies all three slots even for a one-float channel, because a Z depth sample carries its
    // weight in the second one.
    explicit Value(const V& v) {
        std::memset(bytes, 0xAB, sizeof bytes);
        std::memcpy(bytes, v.f, sizeof v.f);
    }
    unsigned char bytes[16];
};

// Compares size bytes in steps of four, so size must be a multiple of 4 and at most the 12 bytes
// of V.
void expectElement(const void* actual, const V& expected, int size, const char* op) {
    V got;
    std::memcpy(got.f, actual, size_t(size));
    for (int i = 0; i < size / 4; ++i) {
        if (std::memcmp(&got.f[i], &expected.f[i], 4) == 0) continue;  // exact, ints and infinities included
        EXPECT_FLOAT_EQ(got.f[i], expected.f[i]) << op << " component " << i;
    }
}

// Registers each row's plug-in in its own scene, fetches the callback from its slot and runs the
// operations on it one by one against the row.
TEST(CallbackOperations, EveryOperationOfEveryCallback) {
    const Color weight(0.5f, 1.0f, 3.0f);
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what);
        ChannelScene scene(row.library);
        Plugin* plugin = scene.create(row.plugin);
        // Set before setup, since registration copies the cached settings and names into the
        // callbacks.
        for (const auto& p : row.params) scene.set(plugin, p.first, p.second);
        scene.setup(plugin);
        RegionChannelCallback* cb = scene.callback(row.slot);
        ASSERT_NE(cb, nullptr);
        EXPECT_EQ(cb->getDataType(), row.dataType);
        const int size = channelElementSize(row.dataType);
        EXPECT_EQ(cb->getAlias(), row.alias);
        EXPECT_STREQ(cb->getName(), row.name);
        EXPECT_EQ(cb->getFlag(), row.flag);

        // Room for three elements of the largest size, 12 bytes. Two are cleared and the third
        // must keep start, which shows that count is respected.
        unsigned char buffer[3 * 12];
        for (int i = 0; i < 3; ++i) std::memcpy(buffer + i * size, row.start.f, size_t(size));
        cb->clearBuffer(buffer, 2);
        expectElement(buffer, row.cleared, size, "clearBuffer 0");
        expectElement(buffer + size, row.cleared, size, "clearBuffer 1");
        expectElement(buffer + 2 * size, row.start, size, "clearBuffer past count");

        Value v(row.start);
        cb->initValue(v.bytes, 0);
        expectElement(v.bytes, row.init, size, "initValue");
        v = Value(row.start);
        Value sample(row.sample);
        cb->addSample(v.bytes, sample.bytes);
        expectElement(v.bytes, row.added, size, "addSample");

        const Value other(row.other);
        const struct {
            int keep, mode;
            V expected;
            const char* op;
        } merges[] = {{0, 0, row.merged0, "merge mode 0"}, {0, 1, row.merged1, "merge mode 1"},
                      {1, 1, row.merged1Keep, "merge mode 1 keep"}};
        for (const auto& m : merges) {
            v = Value(row.start);
            cb->mergeWeighted(v.bytes, other.bytes, &weight, m.keep, m.mode);
            expectElement(v.bytes, m.expected, size, m.op);
        }
        v = Value(row.start);
        cb->scaleValue(v.bytes, &weight, 0);
        expectElement(v.bytes, row.scaled0, size, "scale mode 0");
        v = Value(row.start);
        cb->scaleValue(v.bytes, &weight, 1);
        expectElement(v.bytes, row.scaled1, size, "scale mode 1");

        v = Value(row.start);
        cb->emptyHook(v.bytes, v.bytes);
        // Doubles a colour, so a mapping that ran would turn (1, 2, 3) into (2, 4, 6). The rows
        // expect no mapping, so start must remain.
        struct Mapper : ColorMapper {
            Color mapColor(const Color& c, double, double, int) override { return c * 2.0f; }
        } mapper;
        cb->applyColorMapping(reinterpret_cast<Color*>(v.bytes), nullptr, &mapper, nullptr, 0.0, 0.0);
        expectElement(v.bytes, row.start, size, "emptyHook and applyColorMapping");

        DefaultFragment accumulated, filtered;
        for (DefaultFragment* f : {&accumulated, &filtered}) {
            f->setLayout(scene.layout.data(), int(scene.layout.size()));
            // The different weights, 2 and 1, show whether a callback divides and by which
            // fragment's weight.
            f->reset(f == &accumulated ? 2.0f : 1.0f);
            f->setChannelValue(row.slot, Value(row.stored).bytes);
            if (row.alphaSlot >= 0) f->setChannelValue(row.alphaSlot, Value(F(0.5f)).bytes);
        }
        // Different IDs and normals reveal which of the two fragments was read.
        accumulated.renderID = 42, filtered.renderID = 13;
        accumulated.normal = Vector(2, 4, 6), filtered.normal = Vector(3, 5, 7);
        v = Value(row.start);
        cb->getPixelValue(nullptr, nullptr, v.bytes, &accumulated, &filtered, nullptr, row.slot);
        expectElement(v.bytes, row.pixelBoth, size, "getPixelValue");
        v = Value(row.start);
        cb->getPixelValue(nullptr, nullptr, v.bytes, nullptr, nullptr, nullptr, row.slot);
        expectElement(v.bytes, row.pixelNone, size, "getPixelValue without fragments");
        // A null out must be accepted; nothing is compared afterwards, so this checks only that
        // the call returns.
        cb->getPixelValue(nullptr, nullptr, nullptr, &accumulated, &filtered, nullptr, row.slot);

        const AColor aa = cb->getAAColor(Value(row.start).bytes);
        EXPECT_EQ(aa.color, row.aa.color);
        EXPECT_EQ(aa.alpha, row.aa.alpha);
    }
}

}  // namespace
