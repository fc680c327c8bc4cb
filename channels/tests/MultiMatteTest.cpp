// The multi-matte and object-select channels shading hits through the sequence's intersection
// shader: ID masks, opacity, the matte test, the selected ID and the three object-select names.
#include "ChannelScene.h"

namespace {

using namespace channeltest;

// No expected result contains -7, so a channel that wrote black can be told from one that wrote
// nothing.
const Color unwritten(-7, -7, -7);

// A matching ID gives a pure red, green or blue mask, the later colour replacing the earlier when
// several match. The mask is then multiplied by (1 - transparency), held at 0 from below. A hit
// that matches nothing is still written, as black.
TEST(MultiMatte, MasksByIDWeightedByOpacity) {
    const struct Case {
        const char* what;
        int red, green, blue, useMtl;
        int objectID, materialID;
        bool answersIDs;
        Color transparency, expected;
    } cases[] = {
        {"all IDs 0: black", 0, 0, 0, 0, 5, 0, true, Color(), Color(0, 0, 0)},
        {"red", 5, 0, 0, 0, 5, 0, true, Color(), Color(1, 0, 0)},
        {"green wins over red", 5, 5, 0, 0, 5, 0, true, Color(), Color(0, 1, 0)},
        {"blue wins over green", 5, 5, 5, 0, 5, 0, true, Color(), Color(0, 0, 1)},
        {"no match: black", 4, 6, 7, 0, 5, 0, true, Color(), Color(0, 0, 0)},
        {"partly transparent", 5, 0, 0, 0, 5, 0, true, Color(0.25f, 0.5f, 1), Color(0.75f, 0, 0)},
        {"transparency above 1", 5, 0, 0, 0, 5, 0, true, Color(2, 0, 0), Color(0, 0, 0)},
        {"material ID", 7, 0, 0, 1, 5, 7, true, Color(), Color(1, 0, 0)},
        {"object ID when not asked for material", 7, 0, 0, 0, 5, 7, true, Color(), Color(0, 0, 0)},
        {"no ID interface: ID 0", 5, 0, 0, 0, 5, 0, false, Color(), Color(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelScene scene(multiMatteLibrary);
        Plugin* matte = scene.create("RenderChannelMultiMatte");
        scene.set(matte, "red_id", ParamItem::fromInt(c.red));
        scene.set(matte, "green_id", ParamItem::fromInt(c.green));
        scene.set(matte, "blue_id", ParamItem::fromInt(c.blue));
        // This chooses which of the hit's two IDs is compared. With red_id 7, object 5 and
        // material 7, the mask is red when it is on and black when it is off.
        scene.set(matte, "use_mtl_id", ParamItem::fromBool(c.useMtl != 0));
        const int index = scene.setup(matte);
        scene.hit.objectID = c.objectID;
        scene.hit.materialID = c.materialID;
        // A hit that does not answer IDs counts as ID 0, so red_id 5 fails to match even though
        // objectID is set to 5.
        scene.hit.answersIDs = c.answersIDs;
        scene.hit.transparency = c.transparency;
        scene.shadeHit();
        EXPECT_EQ(scene.hit.shadeCalls, 1);
        const Color written = scene.colorAt(index);
        expectColor(written, c.expected);
        // Minus zero compares equal to zero, so the colour check above cannot see it. It could
        // arise from a zero mask times a negative weight, such as 0 x (1 - 2), hence the look at
        // the sign bits.
        EXPECT_FALSE(std::signbit(written.r) || std::signbit(written.g) || std::signbit(written.b));
    }
}

TEST(MultiMatte, MatteHitsSkippedUnlessAffected) {
    for (bool affect : {false, true}) {
        SCOPED_TRACE(affect);
        ChannelScene scene(multiMatteLibrary);
        Plugin* matte = scene.create("RenderChannelMultiMatte");
        scene.set(matte, "red_id", ParamItem::fromInt(5));
        scene.set(matte, "affect_matte_objects", ParamItem::fromBool(affect));
        const int index = scene.setup(matte);
        scene.hit.objectID = 5;
        // Object 5 matches red_id, so the ray flag alone decides whether the channel writes.
        scene.rc->rayFlags = QuilContext::RAY_MATTE_PASS;
        scene.shadeHit();
        EXPECT_EQ(scene.hit.shadeCalls, 1);
        // A skipped matte hit keeps the old value; it is not written as black the way an unmatched
        // ID is.
        expectColor(scene.colorAt(index), affect ? Color(1, 0, 0) : unwritten);
    }
}

// One plug-in fills three consecutive channels: colour at 0, filter at 1 and alpha at 2. A hit
// that is not selected leaves all three untouched. ID 0 never selects, even where the hit's own ID
// is 0, so objects without an ID are not picked up by a channel left at 0.
TEST(ObjectSelect, WritesColourFilterAndAlphaOfTheSelectedID) {
    const struct Case {
        const char* what;
        int id, useMtl, objectID, materialID;
        bool answersIDs, written;
    } cases[] = {
        {"selected object", 5, 0, 5, 0, true, true},
        {"other object", 5, 0, 6, 5, true, false},
        {"selected material", 5, 1, 6, 5, true, true},
        {"id 0 selects nothing", 0, 0, 0, 0, true, false},
        {"id 0 and a hit without IDs", 0, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelScene scene(multiMatteLibrary);
        Plugin* select = scene.create("RenderChannelObjectSelect");
        scene.set(select, "id", ParamItem::fromInt(c.id));
        scene.set(select, "use_mtl_id", ParamItem::fromBool(c.useMtl != 0));
        // The first index must be 0 because the checks below address the three channels by fixed
        // numbers.
        EXPECT_EQ(scene.setup(select), 0);
        scene.hit.objectID = c.objectID;
        scene.hit.materialID = c.materialID;
        scene.hit.answersIDs = c.answersIDs;
        scene.shadeHit();
        EXPECT_EQ(scene.hit.shadeCalls, 1);
        expectColor(scene.colorAt(0), c.written ? Color(0.2f, 0.4f, 0.6f) : unwritten, "colour");
        expectColor(scene.colorAt(1), c.written ? Color(1, 1, 1) : unwritten, "filter");
        // An exact comparison is fine here, since 1 and -7 are both exactly representable as
        // floats.
        EXPECT_EQ(scene.floatAt(2), c.written ? 1.0f : -7.0f);
    }
}

// The filter and alpha names add a suffix to the parameter's text, and a null text counts as empty
// there. The colour channel passes the text through unchanged, so null and "" stay distinct.
TEST(ObjectSelect, ChannelNamesFromTheNameParameter) {
    const struct Case {
        const char* what;
        ParamItem name;
        const char *color, *filter, *alpha;  // null: no name
    } cases[] = {
        {"sel", ParamItem::fromString("sel"), "sel", "sel_filter", "sel_alpha"},
        {"the empty text", ParamItem::fromString(""), "", "_filter", "_alpha"},
        {"no text", ParamItem::noText(), nullptr, "_filter", "_alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelScene scene(multiMatteLibrary);
        Plugin* select = scene.create("RenderChannelObjectSelect");
        scene.set(select, "name", c.name);
        scene.setup(select);
        // The callbacks at 0 to 2 are dereferenced next, so a wrong count ends the whole test,
        // including the remaining cases.
        ASSERT_EQ(scene.table.channels.count(), 3);
        if (c.color)
            EXPECT_STREQ(scene.callback(0)->getName(), c.color);
        else
            EXPECT_EQ(scene.callback(0)->getName(), nullptr);
        EXPECT_STREQ(scene.callback(1)->getName(), c.filter);
        EXPECT_STREQ(scene.callback(2)->getName(), c.alpha);
    }
}

// A pixel whose alpha is 0 reports its colour as accumulated.
TEST(ObjectSelect, ColourOverAlphaUnlessAlphaIsZero) {
    ChannelScene scene(multiMatteLibrary);
    Plugin* select = scene.create("RenderChannelObjectSelect");
    scene.setup(select);
    // With alpha 0.5 the colour (0.1, 0.2, 0.3) is divided to (0.2, 0.4, 0.6); with alpha 0 the
    // division is left out and the colour comes back as stored.
    for (float alpha : {0.5f, 0.0f}) {
        SCOPED_TRACE(alpha);
        DefaultFragment filtered;
        // No hit is shaded here: the fragment is filled by hand, using the layout that setup
        // produced, so setup has to come first.
        filtered.setLayout(scene.layout.data(), int(scene.layout.size()));
        filtered.reset(1.0f);
        const Color color(0.1f, 0.2f, 0.3f);
        filtered.setChannelValue(0, &color);
        filtered.setChannelValue(2, &alpha);
        Color out;
        // The colour callback finds the alpha by itself in channel 2 of the same fragment; the
        // caller passes only the fragment and the place for the result.
        scene.callback(0)->getPixelValue(nullptr, nullptr, &out, nullptr, &filtered, nullptr, 0);
        expectColor(out, alpha == 0.0f ? color : Color(0.2f, 0.4f, 0.6f));
    }
}

}  // namespace
