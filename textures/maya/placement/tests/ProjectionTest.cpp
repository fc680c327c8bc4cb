// MayaProjectionTex: its base texture's colour where the generator's coordinates are valid,
// the fallbacks and their ranges, the error for a missing base texture and the listing.
#include <string>
#include <vector>

#include "textures/maya/placement/tests/PlacementScene.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace mayatest;

namespace {

// Evaluates projection textures with valid, invalid and absent inputs, and compares their colours,
// ranges and logged errors with the fixtures' values. This helper picks the error texts out of the
// host's log in the order they were logged, leaving out other levels; the log keeps messages of
// earlier frames, so results grow over a test.
std::vector<std::string> errors(SceneHost& host) {
    std::vector<std::string> out;
    for (const ProgressCallback::Message& m : host.getLog().getMessages())
        if (m.level == ProgressCallback::Error) out.push_back(m.text);
    return out;
}

TEST(MayaProjectionTex, BaseTextureWhereverTheUVWIsValid) {
    PlacementScene scene;
    const AColor base(0.1f, 0.7f, 0.4f, 0.6f);
    Plugin* proj = scene.node("MayaProjectionTex");
    scene.connect(proj, "base_texture", scene.color(base, grey(0.1f, 0.2f), grey(0.9f, 1.0f)));
    scene.connect(proj, "uvwgen", scene.uvwGen(true));
    // Connected although the coordinates are valid, so a fallback taken by mistake would show as
    // 0.25 grey.
    scene.connect(proj, "nouvw_color", scene.color(grey(0.25f)));
    Plugin* invalid = scene.node("MayaProjectionTex");
    scene.connect(invalid, "base_texture", scene.color(base));
    scene.connect(invalid, "uvwgen", scene.uvwGen(false));

    // The second point lies far outside the unit square and must give the same colour: only the
    // generator's valid flag decides, not the size of the coordinates.
    for (const Vector& uvw : {Vector(0.25f, 0.5f, 0.0f), Vector(-3.5f, 12.0f, 7.0f)}) {
        QuilContext& rc = scene.at(0.0f, 0.0f);
        rc.shadePointF = uvw;
        EXPECT_EQ(scene.colorOf(proj), base);
    }
    EXPECT_EQ(scene.colorOf(invalid), grey(0.5f));  // what a mapped texture gives without coordinates
    AColor lo, hi;
    scene.colorRange(proj, lo, hi);
    // The range is the base texture's own, alpha included.
    EXPECT_EQ(lo, grey(0.1f, 0.2f));
    EXPECT_EQ(hi, grey(0.9f, 1.0f));
    EXPECT_EQ(scene.tex(proj)->getTexBumpVector(scene.at(0.0f, 0.0f)), Vector());
    EXPECT_TRUE(errors(scene.host).empty());
}

// A name with a conversion in it shows that the name is the message's argument, not its format.
TEST(MayaProjectionTex, MissingBaseTextureFallsBackAndIsReportedEachFrame) {
    PlacementScene scene;
    Plugin* grey50 = scene.host.createPlugin("MayaProjectionTex", "proj%s%d");
    scene.connect(grey50, "uvwgen", scene.uvwGen(true));
    Plugin* withColor = scene.host.createPlugin("MayaProjectionTex", "second");
    scene.connect(withColor, "uvwgen", scene.uvwGen(true));
    scene.connect(withColor, "nouvw_color", scene.color(AColor(0.2f, 0.3f, 0.4f, 1.0f), grey(0.0f), grey(1.0f)));

    EXPECT_EQ(scene.colorOf(grey50), grey(0.5f));
    EXPECT_EQ(scene.colorOf(withColor), AColor(0.2f, 0.3f, 0.4f, 1.0f));
    AColor lo, hi;
    // The range follows the fallback in use: a single value of 0.5 without nouvw_color, otherwise
    // the range of that texture.
    scene.colorRange(grey50, lo, hi);
    EXPECT_EQ(lo, grey(0.5f));
    EXPECT_EQ(hi, grey(0.5f));
    scene.colorRange(withColor, lo, hi);
    EXPECT_EQ(lo, grey(0.0f));
    EXPECT_EQ(hi, grey(1.0f));

    // One message per node in order of creation, even though each node has by now been asked for
    // both a colour and a range.
    const std::vector<std::string> once = {"MayaProjectionTex proj%s%d is missing its base texture parameter !",
                                           "MayaProjectionTex second is missing its base texture parameter !"};
    EXPECT_EQ(errors(scene.host), once);
    scene.host.frameEnd();
    // A new frame repeats both reports. The log is not emptied in between, so the expected list is
    // doubled.
    scene.host.frameBegin(1.0);
    std::vector<std::string> twice = once;
    // Copies from once, because a vector may not insert a range of its own elements.
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(errors(scene.host), twice);
}

TEST(MayaProjectionTex, Listing) {
    // The parameter's own row comes after the common and the mapped ones, and the order is part of
    // the comparison.
    EXPECT_EQ(descdumpListing("MayaProjectionTex"), "Parameters for plugin 'MayaProjectionTex'\n" + commonRowsListing() +
                                                         mappedRowsListing(8) + "  base_texture: acolor texture\n");
}

}  // namespace
