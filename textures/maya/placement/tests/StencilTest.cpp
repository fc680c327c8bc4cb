// TexStencil: the image over the default colour, cut by the mask, the chroma key and the edge
// blend; output adjustments on the composed colour only; points without coordinates; its
// range, its bump and its listing.
#include <cmath>
#include <vector>

#include "textures/maya/placement/tests/PlacementScene.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace mayatest;

namespace {

// Builds stencil nodes from constant colour and number fixtures, evaluates them at chosen UV
// points, and compares colour, bump and range with hand-made sums. Red stands for the image and
// blue for the default underneath, so a result shows by its channels how much of each was used. A
// point is set with at() before the evaluation, which then reads the scene's context. The
// composition table covers mask, key and edge blend; output adjustments, missing coordinates, bump
// and range have tests of their own.
const AColor red(1.0f, 0.0f, 0.0f, 1.0f);
const AColor blue(0.0f, 0.0f, 1.0f, 1.0f);

// Alpha is checked apart from the three colour channels, since several cases differ from a wrong
// result in alpha alone.
void expectColor(const AColor& got, const AColor& want, const char* what, float tolerance = 2e-6f) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.color[k], want.color[k], tolerance) << what << " channel " << k;
    EXPECT_NEAR(got.alpha, want.alpha, tolerance) << what << " alpha";
}

struct Setting {
    const char* name;
    ParamItem value;
};

// One row of the composition table: the parameters to set, the surface UV to look up and the
// colour expected there. Parameters not listed keep their defaults, which give a white image over
// opaque black.
struct StencilCase {
    const char* what;
    std::vector<Setting> settings;
    Vector uv;
    AColor want;
};

TEST(TexStencil, Composition) {
    PlacementScene scene;
    Plugin* image = scene.color(red);
    Plugin* under = scene.color(blue);
    const ParamItem on = ParamItem::fromBool(true);
    const ParamItem imageRef = ParamItem::fromPlugin(image), underRef = ParamItem::fromPlugin(under);
    const ParamItem half = ParamItem::fromPlugin(scene.number(0.5f)), full = ParamItem::fromPlugin(scene.number(1.0f));
    // Same hue and saturation as the red image but value 0.5 against 1, so the difference is 0.5
    // in value only. A val_range of 0.5 still matches, the limit included, and 0.49 does not; the
    // unset hue and saturation ranges accept equal values.
    const ParamItem redKey = ParamItem::fromPlugin(scene.color(AColor(0.5f, 0.0f, 0.0f, 1.0f)));
    // Hue 120 against the image's 0 is 120 / 360, about 0.33 apart. A hue range of 1 takes it in,
    // an unset one does not. With positive_key the match keeps the image instead of cutting it
    // out.
    const ParamItem greenKey = ParamItem::fromPlugin(scene.color(AColor(0.0f, 1.0f, 0.0f, 1.0f)));
    const ParamItem wide = ParamItem::fromPlugin(scene.number(1.0f));
    // An edge_blend of 0.2 gives a ramp of width 0.09: a point 0.05 from the edge gets 0.05 /
    // 0.09, about 0.56, of the image. Distance is measured inside the tile, so v -0.03125 and v
    // 3.96875 both lie 0.03125 from an edge and get about 0.35.
    const float a = 0.05f / 0.09f;
    // In a corner the distance is taken from a circle of radius 0.1 around (0.1, 0.1) or its
    // mirrored place. At (1.05, -2.05) d is 0.05 * sqrt(2), about 0.071, which leaves about 0.33.
    // At (0, 0) d is 0.141, beyond the radius, so 0; at (0.095, 0.095) the quotient is about 1.03
    // and is held at 1.
    const float corner = (0.1f - 0.05f * std::sqrt(2.0f)) / 0.09f;  // (R - d) / W from the circle's centre
    const std::vector<StencilCase> cases = {
        {"nothing set", {}, Vector(0.3f, 0.4f, 0.0f), AColor(1.0f, 1.0f, 1.0f, 1.0f)},
        {"image alone", {{"image", imageRef}}, Vector(0.3f, 0.4f, 0.0f), red},
        {"mask 0.5", {{"image", imageRef}, {"default_color", underRef}, {"mask", half}}, Vector(0.3f, 0.4f, 0.0f),
         AColor(0.5f, 0.0f, 0.5f, 1.0f)},
        {"mask 1: the default, unadjusted",
         {{"image", imageRef}, {"default_color", underRef}, {"mask", full}, {"invert", on}}, Vector(0.3f, 0.4f, 0.0f),
         blue},
        {"mask 1 without a default", {{"image", imageRef}, {"mask", full}}, Vector(0.3f, 0.4f, 0.0f),
         AColor(0.0f, 0.0f, 0.0f, 1.0f)},
        {"matched key", {{"image", imageRef}, {"default_color", underRef}, {"key_masking", on}, {"color_key", redKey},
                         {"val_range", ParamItem::fromPlugin(scene.number(0.5f))}},
         Vector(0.3f, 0.4f, 0.0f), blue},
        {"value just outside the range",
         {{"image", imageRef}, {"default_color", underRef}, {"key_masking", on}, {"color_key", redKey},
          {"val_range", ParamItem::fromPlugin(scene.number(0.49f))}},
         Vector(0.3f, 0.4f, 0.0f), red},
        {"positive key, matched",
         {{"image", imageRef}, {"default_color", underRef}, {"key_masking", on}, {"positive_key", on},
          {"color_key", greenKey}, {"hue_range", wide}, {"sat_range", wide}},
         Vector(0.3f, 0.4f, 0.0f), red},
        {"positive key, not matched", {{"image", imageRef}, {"default_color", underRef}, {"key_masking", on},
                                       {"positive_key", on}, {"color_key", greenKey}},
         Vector(0.3f, 0.4f, 0.0f), blue},
        {"key without key_masking", {{"image", imageRef}, {"default_color", underRef}, {"color_key", redKey},
                                     {"val_range", wide}},
         Vector(0.3f, 0.4f, 0.0f), red},
        {"edge blend along the edge of a tile below 0", {{"edge_blend", ParamItem::fromFloat(0.2f)}},
         Vector(-0.5f, -0.03125f, 0.0f), AColor(0.03125f / 0.09f, 0.03125f / 0.09f, 0.03125f / 0.09f, 1.0f)},
        {"edge blend along an edge", {{"edge_blend", ParamItem::fromFloat(0.2f)}}, Vector(0.05f, 0.5f, 0.0f),
         AColor(a, a, a, 1.0f)},
        {"edge blend near the corner circle's centre", {{"edge_blend", ParamItem::fromFloat(0.2f)}},
         Vector(0.095f, 0.095f, 0.0f), AColor(1.0f, 1.0f, 1.0f, 1.0f)},
        {"edge blend at the far edge of a tile", {{"edge_blend", ParamItem::fromFloat(0.2f)}},
         Vector(2.5f, 3.96875f, 0.0f), AColor(0.03125f / 0.09f, 0.03125f / 0.09f, 0.03125f / 0.09f, 1.0f)},
        {"edge blend in a corner of a tile below 0", {{"edge_blend", ParamItem::fromFloat(0.2f)}}, Vector(1.05f, -2.05f, 0.0f),
         AColor(corner, corner, corner, 1.0f)},
        {"edge blend beyond the corner circle", {{"edge_blend", ParamItem::fromFloat(0.2f)}}, Vector(0.0f, 0.0f, 0.0f),
         AColor(0.0f, 0.0f, 0.0f, 1.0f)},
        {"edge blend of 1e-6", {{"edge_blend", ParamItem::fromFloat(1e-6f)}}, Vector(0.0f, 0.0f, 0.0f),
         AColor(1.0f, 1.0f, 1.0f, 1.0f)},
        {"edge blend inside", {{"edge_blend", ParamItem::fromFloat(0.2f)}}, Vector(0.5f, 0.5f, 0.0f),
         AColor(1.0f, 1.0f, 1.0f, 1.0f)},
    };
    // stencils[i] belongs to cases[i]; the loop below depends on the shared order.
    std::vector<Plugin*> stencils;
    for (const StencilCase& c : cases) {
        stencils.push_back(scene.node("TexStencil"));
        for (const Setting& s : c.settings) scene.set(stencils.back(), s.name, s.value);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        // Sets the point that colorOf() reads next and steps the stamp, so it has to come before
        // each evaluation.
        scene.at(cases[i].uv.x, cases[i].uv.y);
        expectColor(scene.colorOf(stencils[i]), cases[i].want, cases[i].what);
    }
}

// Hues are compared without wrapping round 360.
TEST(TexStencil, HuesDoNotWrap) {
    PlacementScene scene;
    // Hue 350 (r 1, b 1/6) against hue 10 (r 1, g 1/6): 340/360 apart.
    Plugin* image = scene.color(AColor(1.0f, 1.0f / 6.0f, 0.0f, 1.0f));
    Plugin* key = scene.color(AColor(1.0f, 0.0f, 1.0f / 6.0f, 1.0f));
    Plugin* stencils[2];
    // 340 / 360 is about 0.944, so the two ranges lie on either side of it. Measured the short way
    // round, the hues would be 20 / 360, about 0.056, apart and both ranges would mask. Saturation
    // and value are equal, so only the hue decides.
    const float ranges[2] = {0.95f, 0.94f};
    for (int i = 0; i < 2; ++i) {
        stencils[i] = scene.node("TexStencil");
        scene.connect(stencils[i], "image", image);
        scene.connect(stencils[i], "color_key", key);
        scene.set(stencils[i], "key_masking", ParamItem::fromBool(true));
        scene.connect(stencils[i], "hue_range", scene.number(ranges[i]));
    }
    scene.at(0.5f, 0.5f);
    // Masked with no default connected, so the black underneath shows, with alpha 1.
    expectColor(scene.colorOf(stencils[0]), AColor(0.0f, 0.0f, 0.0f, 1.0f), "hue range 0.95 masks");
    scene.at(0.5f, 0.5f);
    expectColor(scene.colorOf(stencils[1]), AColor(1.0f, 1.0f / 6.0f, 0.0f, 1.0f), "hue range 0.94 keeps");
}

// The adjustments in one order whatever compatibility_with says: invert, alpha from
// intensity, multipliers and offsets; only the negation on raw-colour rays.
TEST(TexStencil, OutputAdjustments) {
    PlacementScene scene;
    Plugin* image = scene.color(AColor(0.2f, 0.4f, 0.6f, 1.0f));
    Plugin* inverted = scene.node("TexStencil");
    scene.connect(inverted, "image", image);
    scene.set(inverted, "invert", ParamItem::fromBool(true));
    scene.connect(inverted, "color_mult", scene.color(grey(0.5f)));
    // The offset comes last: red 0.2 is inverted to 0.8, halved to 0.4 and raised to 0.5. Alpha 1
    // inverts to 0 and the zero alpha here leaves it there.
    scene.connect(inverted, "color_offset", scene.color(AColor(0.1f, 0.0f, 0.0f, 0.0f)));
    Plugin* fromIntensity = scene.node("TexStencil");
    scene.connect(fromIntensity, "image", image);
    scene.set(fromIntensity, "alpha_from_intensity", ParamItem::fromBool(true));
    scene.connect(fromIntensity, "alpha_mult", scene.number(0.5f));
    scene.connect(fromIntensity, "alpha_offset", scene.number(0.25f));

    scene.at(0.5f, 0.5f);
    expectColor(scene.colorOf(inverted), AColor(0.5f, 0.3f, 0.2f, 0.0f), "invert, then multiply and add");
    scene.at(0.5f, 0.5f);
    // The intensity is 0.06 + 0.236 + 0.066 = 0.362. It replaces the image's alpha before
    // multiplier and offset act, giving 0.362 * 0.5 + 0.25 = 0.431.
    const float luminance = 0.3f * 0.2f + 0.59f * 0.4f + 0.11f * 0.6f;
    expectColor(scene.colorOf(fromIntensity), AColor(0.2f, 0.4f, 0.6f, luminance * 0.5f + 0.25f), "alpha");

    QuilContext& raw = scene.at(0.5f, 0.5f);
    // On such a ray invert means a change of sign, not 1 - c, and alpha keeps its 1. Multiplier
    // and offset are skipped: with them red would be -0.2 * 0.5 + 0.1 = 0.
    raw.rayFlags = QuilContext::RAY_RAW_COLOR;
    expectColor(scene.colorOf(inverted), AColor(-0.2f, -0.4f, -0.6f, 1.0f), "raw colour");
    raw.rayFlags = 0;
}

// Without coordinates: nouvw_color (or mid grey), without adjustments; a colour texture on
// "uvwgen" counts as none.
TEST(TexStencil, PointsWithoutCoordinates) {
    PlacementScene scene;
    Plugin* outside = scene.node("TexStencil");
    scene.connect(outside, "uvwgen", scene.uvwGen(false));
    // Set so that a wrongly applied adjustment shows. Mid grey inverts to itself, but its alpha
    // would go from 1 to 0.
    scene.set(outside, "invert", ParamItem::fromBool(true));
    scene.set(outside, "compatibility_with", ParamItem::fromInt(1));
    Plugin* outsideWithColor = scene.node("TexStencil");
    scene.connect(outsideWithColor, "uvwgen", scene.uvwGen(false));
    scene.set(outsideWithColor, "invert", ParamItem::fromBool(true));
    scene.set(outsideWithColor, "compatibility_with", ParamItem::fromInt(1));
    scene.connect(outsideWithColor, "nouvw_color", scene.color(AColor(0.2f, 0.3f, 0.4f, 0.5f)));
    Plugin* colorAsGen = scene.node("TexStencil");
    scene.connect(colorAsGen, "uvwgen", scene.color(red));
    // Without an image the stencil is white all over, so the edge ramp is what makes the
    // coordinates visible in the colour.
    scene.set(colorAsGen, "edge_blend", ParamItem::fromFloat(0.2f));
    Plugin* inside = scene.node("TexStencil");
    scene.connect(inside, "uvwgen", scene.uvwGen(true));
    scene.set(inside, "edge_blend", ParamItem::fromFloat(0.2f));

    scene.at(0.5f, 0.5f);
    expectColor(scene.colorOf(outside), AColor(0.5f, 0.5f, 0.5f, 1.0f), "mid grey");
    scene.at(0.5f, 0.5f);
    expectColor(scene.colorOf(outsideWithColor), AColor(0.2f, 0.3f, 0.4f, 0.5f), "nouvw_color");
    EXPECT_EQ(scene.tex(outside)->getTexBumpVector(scene.at(0.5f, 0.5f)), Vector());

    // From the surface (u 0.05: the edge ramp), not from the colour.
    scene.at(0.05f, 0.5f);
    expectColor(scene.colorOf(colorAsGen), AColor(0.05f / 0.09f, 0.05f / 0.09f, 0.05f / 0.09f, 1.0f), "surface");
    // The generator's coordinates are the shading point.
    QuilContext& rc = scene.at(0.5f, 0.5f);
    // The surface says (0.5, 0.5), where the result would be plain white. The ramp value can only
    // come from the generator, which reads this point.
    rc.shadePointF = Vector(0.05f, 0.5f, 0.0f);
    expectColor(scene.colorOf(inside), AColor(0.05f / 0.09f, 0.05f / 0.09f, 0.05f / 0.09f, 1.0f), "generator");

    QuilContext& bare = scene.at(0.5f, 0.5f);
    // This node's generator input counts as none, so the surface was its only source. With that
    // gone too it gives the grey fallback.
    bare.shadeData = nullptr;
    expectColor(scene.colorOf(colorAsGen), AColor(0.5f, 0.5f, 0.5f, 1.0f), "no surface");
}

// Bump vectors follow the same blend; invert and color_mult act on the blended one only.
TEST(TexStencil, BumpFollowsTheBlend) {
    PlacementScene scene;
    // Makes a texture with a fixed colour and a fixed bump vector. Image and default use different
    // axes, so each component of a result shows the share of one of them.
    auto bumped = [&](const Vector& bump) {
        Plugin* p = scene.node("TexFixtureCommon");
        scene.set(p, "raw_color", ParamItem::fromAColor(AColor(0.3f, 0.6f, 0.9f, 1.0f)));
        scene.set(p, "raw_bump", ParamItem::fromVector(bump));
        return p;
    };
    Plugin* image = bumped(Vector(1.0f, 0.0f, 0.0f));
    Plugin* under = bumped(Vector(0.0f, 2.0f, 0.0f));
    // Hides the outer type of the same name inside this test; here the expected value is a vector
    // and there is no UV, as all cases use one point.
    struct StencilCase {
        const char* what;
        std::vector<Setting> settings;
        Vector want;
    };
    // Mask 0.5 gives 0.5 * (1, 0, 0) + 0.5 * (0, 2, 0) = (0.5, 1, 0). Under mask 1 the default's
    // bump comes through whole and is not negated by invert, which turns the image's bump to (-1,
    // 0, 0) when no mask is set.
    const std::vector<StencilCase> cases = {
        {"mask 0.5", {{"mask", ParamItem::fromPlugin(scene.number(0.5f))}}, Vector(0.5f, 1.0f, 0.0f)},
        {"mask 1 with invert",
         {{"mask", ParamItem::fromPlugin(scene.number(1.0f))}, {"invert", ParamItem::fromBool(true)}},
         Vector(0.0f, 2.0f, 0.0f)},
        {"invert", {{"invert", ParamItem::fromBool(true)}}, Vector(-1.0f, 0.0f, 0.0f)},
        {"color_mult", {{"color_mult", ParamItem::fromPlugin(scene.color(grey(0.5f)))}}, Vector(0.5f, 0.0f, 0.0f)},
    };
    std::vector<Plugin*> stencils;
    for (const StencilCase& c : cases) {
        stencils.push_back(scene.node("TexStencil"));
        scene.connect(stencils.back(), "image", image);
        scene.connect(stencils.back(), "default_color", under);
        for (const Setting& s : c.settings) scene.set(stencils.back(), s.name, s.value);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Vector got = scene.tex(stencils[i])->getTexBumpVector(scene.at(0.5f, 0.5f));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], cases[i].want[k], 1e-6f) << cases[i].what << " " << k;
    }
}

TEST(TexStencil, RangeJoinsImageAndDefault) {
    PlacementScene scene;
    // With no default connected the opaque black underneath still counts. It pulls the colour
    // minimum down to 0 and the alpha maximum up to 1, while the image supplies the remaining
    // limits.
    Plugin* imageOnly = scene.node("TexStencil");
    scene.connect(imageOnly, "image",
                  scene.color(grey(0.5f), AColor(0.2f, 0.3f, 0.4f, 0.5f), AColor(0.8f, 0.7f, 0.6f, 0.9f)));
    Plugin* both = scene.node("TexStencil");
    scene.connect(both, "image", scene.color(grey(0.5f), AColor(0.2f, 0.3f, 0.4f, 0.5f), AColor(0.8f, 0.7f, 0.6f, 0.9f)));
    scene.connect(both, "default_color", scene.color(grey(1.5f), grey(1.0f, 0.8f), grey(2.0f, 1.0f)));
    // Inverting turns the joined alpha range 0.5 to 1 into 0 to 0.5. The default has to be joined
    // again because a full mask shows it unadjusted, which brings the colour maximum back to 2 and
    // the alpha maximum to 1.
    scene.set(both, "invert", ParamItem::fromBool(true));
    AColor lo, hi;
    scene.colorRange(imageOnly, lo, hi);
    expectColor(lo, AColor(0.0f, 0.0f, 0.0f, 0.5f), "image min");
    expectColor(hi, AColor(0.8f, 0.7f, 0.6f, 1.0f), "image max");
    // Image and default [0.2 .. 2] inverted to [0 .. 0.8], then joined with the default again.
    scene.colorRange(both, lo, hi);
    expectColor(lo, AColor(0.0f, 0.0f, 0.0f, 0.0f), "inverted min");
    expectColor(hi, AColor(2.0f, 2.0f, 2.0f, 1.0f), "inverted max");
}

TEST(TexStencil, Listing) {
    // The apostrophe in the mask row is a single byte written as a hex escape. Such an escape runs
    // on over following hex digits; it ends here because "s" is not one, so take care when
    // changing the letter after it.
    const std::string rows =
        "  image: acolor texture, The texture that is used as a stencil\n"
        "  mask: float texture, Represents the Stencil\x92s transparency\n"
        "  key_masking: bool = false, If true, selects the areas in the texture similar to or equal to the Color Key "
        "and masks them out\n"
        "  positive_key: bool = false, If true, inverts the Chroma Key mask(only the colors specified in the Color Key "
        "and HSV Range are displayed)\n"
        "  color_key: acolor texture, The color to be masked in the texture\n"
        "  hue_range: float texture, The range of hues centered on the Color Key color which are also masked\n"
        "  sat_range: float texture, The range of saturations centered on the Color Key color which are also masked\n"
        "  val_range: float texture, The range of values centered on the Color Key color which are also masked\n"
        "  default_color: acolor texture, Represents the texture that is underneath\n"
        "  edge_blend: float = 0, Controls the sharpness of the texture edges.\n"
        "  uvwgen: plugin, UVWGen from which the uvw coordinates will be taken\n";
    EXPECT_EQ(descdumpListing("TexStencil"), "Parameters for plugin 'TexStencil'\n" + commonRowsListing() + rows);
}

}  // namespace
