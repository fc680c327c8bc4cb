// quil_BRDFSampled as the renderer drives it: the library and its listing, frame begin over the
// table layouts (messages, layout, importance build), the sampler filled at a hit, light
// evaluation, and the reflection rays it spawns and aims.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "SyntheticTable.h"
#include "core/tests/CommandOutput.h"
#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/brdfs/sampled/SampledBSDF.h"
#include "materials/brdfs/tests/BSDFPluginScene.h"
#include "qutils/MaterialSettings.h"
#include "qutils/ProgressCallback.h"

namespace {

using namespace QUtils;
using sampledtest::Angles;
using sampledtest::ImageBuffer;

// The key that ties the buffer's file parameter to the pixels registered with StandInBitmaps; both
// must use the same string.
const char* const imagePath = "sampled/table.png";
const float quarterTurn = 1.5707964f;

// A table positive everywhere that varies with every angle, as its pixels.
std::vector<AColor> smoothPixels(int width, int height, int thetaDBlocks, int phiDRows) {
    ImageBuffer image(width, height);
    image.fill(thetaDBlocks, phiDRows, [](const Angles& a) {
        // The 0.05 floor keeps the table positive where the cos^12 peak around theta_h = 0 has
        // died away. Red then varies with phi_d, green with theta_d and blue with phi_h, so a
        // lookup that mixes up two angles shows as a wrong channel.
        const float lobe = 0.05f + float(std::pow(std::cos(a.thetaH * 1.5707963), 12.0));
        return Color(lobe * float(1.0 + a.phiD), lobe * float(1.0 + a.thetaD), lobe * float(1.0 + a.phiH));
    });
    return image.pixels;
}

// BRDFSampled over a stand-in bitmap buffer (made first, so that its frame begin reads the image
// before the material's), with the render settings and log in the sequence data. A hit on the
// plane y = 0 facing +y, seen from above at an angle.
struct SampledScene : quiltest::BSDFPluginScene {
    SampledScene() : BSDFPluginScene("BRDFSampled") {
        buffer = host.createPlugin("BitmapBuffer", "table");
        host.setParam(buffer, "file", ParamItem::fromString(imagePath));
        QuilSequenceData& sequence = host.getRenderer().sequence;
        sequence.progress = &host.getRenderer().log;
        sequence.addInterface(&settings, 0);
        // The resolution of 4 set below replaces the default of 32, and the layout cases count on
        // it in their expected builds.
        create("BRDFSampled", "measured");
        set("brdf_importance_sampling_resolution", ParamItem::fromInt(4));
        QuilContext& sc = context();
        sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = Vector(0.0f, 1.0f, 0.0f);
        sc.rayDir = normalize(Vector(0.3f, -0.8f, 0.5f));
        sc.shadeInstance = &identity;
    }
    // The frame ends while the settings are still registered. They are then taken out of the
    // sequence, because the member dies right after this body, and the static image registry is
    // emptied so that the next scene starts without images.
    ~SampledScene() {
        end();
        host.getRenderer().sequence.removeInterface(&settings);
        StandInBitmaps::clearImages();
    }
    // Registers the pixels and connects the buffer to the material. Call it before the frame
    // begins, since that is when the image is read.
    void useImage(int width, int height, const std::vector<AColor>& pixels) {
        StandInBitmaps::addImage(imagePath, width, height, pixels);
        set("brdf_bitmap", ParamItem::fromPlugin(buffer));
    }
    // Fills a sampler from the current state of context(), so change the context first. The
    // sampler comes from the plug-in's pool; hand it back through release().
    SampledBSDF* hit(int flags = 0) { return static_cast<SampledBSDF*>(bsdfs->newBSDF(context(), flags)); }
    void release(SampledBSDF* s) { bsdfs->deleteBSDF(context(), s); }
    // The material's importance representation (and through it its table), as its samplers
    // point to it.
    const FactoredImportance& importance() {
        // The sampler is released before the pointer is used, which works because the
        // representation belongs to the material. The pointer is not tested: samplers must carry
        // it even when no build exists, as the refused layouts rely on.
        SampledBSDF* b = hit();
        const FactoredImportance* found = b->importance;
        release(b);
        return *found;
    }
    // Level and text of the logged messages in order, so that one comparison also catches a
    // missing, extra or reordered message.
    std::vector<std::pair<int, std::string>> messages() {
        std::vector<std::pair<int, std::string>> texts;
        for (const ProgressCallback::Message& m : host.getRenderer().log.getMessages()) texts.emplace_back(m.level, m.text);
        return texts;
    }

    Plugin* buffer = nullptr;
    MaterialSettings settings;
    IdentityShadeInstance identity;
};

// Expected first whenever the layout is accepted, even if the build is then refused or finds a
// black table. Layouts that are turned down log their warning alone.
const std::pair<int, std::string> preparing{ProgressCallback::Status, "Calculating data for BRDF importance sampling.\n"};

std::pair<int, std::string> warning(const std::string& text) { return {ProgressCallback::Warning, text}; }

TEST(BRDFSampledLibrary, ExportsDescriptorAndListing) {
    // Comparing the whole set means that one more exported symbol fails the test, not just a
    // missing getLibDesc.
    EXPECT_EQ(quiltest::definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_BRDFSampled.so"), std::set<std::string>{"getLibDesc"});
    SampledScene s;
    ASSERT_TRUE(s.loaded);
    PluginLibDesc* lib = s.host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFSampled.so");
    EXPECT_STREQ(lib->getLibName(), "BRDFSampled");
    EXPECT_STREQ(lib->getLibDescription(), "Measured BRDF plugin for Quil");
    EXPECT_EQ(s.host.findPluginDesc("BRDFSampled")->getPluginID(), 2008061101u);
    EXPECT_STREQ(s.plugin->getInterface(0x77770020)->getInterfaceName(), "EXT_BSDF");
    EXPECT_STREQ(s.plugin->getInterface(0x7776FFFF)->getInterfaceName(), "EXT_QUIL_PLUGIN");

    // The variable is removed from the tool's environment so that the listing depends only on the
    // directory given on the command line. The text is compared whole, so adding, renaming or
    // reordering a parameter, or changing a default, means updating it here.
    EXPECT_EQ(quiltest::commandOutput("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR
                                      " BRDFSampled"),
              "Parameters for plugin 'BRDFSampled'\n"
              "  color: color = Color(1, 1, 1)\n"
              "  color_tex: acolor texture\n"
              "  color_tex_mult: float = 1\n"
              "  transparency: color = Color(0.5, 0.5, 0.5)\n"
              "  transparency_tex: acolor texture\n"
              "  transparency_tex_mult: float = 1\n"
              "  cutoff: float = 0.01\n"
              "  subdivs: integer = 8\n"
              "  back_side: bool = false\n"
              "  brdf_bitmap: plugin\n"
              "  brdf_nsamples_d_theta: integer = 0, Number of d_theta samples\n"
              "  brdf_nsamples_d_phi: integer = 1, Number of d_phi samples (1 means isotropic BRDF)\n"
              "  brdf_importance_sampling_on: bool = true, true to use importance sampling for the reflections\n"
              "  brdf_importance_sampling_resolution: integer = 32, Resolution for the resampling of the BRDF used for "
              "importance sampling of reflections\n"
              "  brdf_importance_sampling_view_terms: integer = 4, Number of terms to decompose the view-dependent "
              "portion of the resampling matrix\n"
              "  brdf_importance_sampling_half_terms: integer = 2, Number of terms to decompose the half-angle portion "
              "of the resampling matrix\n");
}

// One frame begin: the image and counts that go in, then the messages and layout expected. A
// refused layout has zeros in the last five fields, and blocks > 0 is what marks a case as usable.
struct LayoutCase {
    const char* what;
    int width, height;  // 0: no image; -1: no bitmap connected
    int nThetaD, nPhiD;
    std::vector<std::pair<int, std::string>> messages;
    int blocks, rows, blockWidth, blockHeight;  // the table's layout when usable
    int viewAzimuths;                           // B of the build (0: no build)
};

// The counts are those in force after derivation, not the parameters: a 32 x 64 image with counts
// 0 and 1 derives 32 / 64 = 0 blocks and 64 rows, so the text says 0 x 64.
std::string mismatch(int w, int h, int blocks, int rows) {
    return "Sampling bitmap resolution (" + std::to_string(w) + " x " + std::to_string(h) +
           ") does not match the given number of angular samples (" + std::to_string(blocks) + " x " +
           std::to_string(rows) + ")\n";
}

TEST(BRDFSampledFrame, LayoutsMessagesAndBuilds) {
    // Two rows are accepted. 64 x 32 with derived counts gives 64 / 32 = 2 square tiles and a
    // single phi_h block, hence one view azimuth. 128 x 64 with 4 and 2 gives blocks of 128 / 4 =
    // 32 columns and 64 / 2 = 32 phi_h blocks, hence as many azimuths as the resolution, 4. A
    // nonzero theta_d count or a phi_d count above 1 switches derivation off, which is why "0, 2"
    // and "2, 0" fail instead of falling back.
    const LayoutCase cases[] = {
        {"no bitmap", -1, -1, 0, 1, {warning("[BRDFSampled] No bitmap specified\n")}, 0, 0, 0, 0, 0},
        {"no image", 0, 0, 0, 1, {warning("[BRDFSampled] No bitmap dimensions specified\n")}, 0, 0, 0, 0, 0},
        {"derived isotropic", 64, 32, 0, 1, {preparing}, 2, 32, 32, 1, 1},
        {"derived, blocks of 33", 100, 30, 0, 1, {warning(mismatch(100, 30, 3, 30))}, 0, 0, 0, 0, 0},
        {"explicit anisotropic", 128, 64, 4, 2, {preparing}, 4, 2, 32, 32, 4},
        {"higher than wide", 32, 64, 0, 1, {warning(mismatch(32, 64, 0, 64))}, 0, 0, 0, 0, 0},
        {"phi_d rows without blocks", 64, 32, 0, 2, {warning(mismatch(64, 32, 0, 2))}, 0, 0, 0, 0, 0},
        {"blocks without phi_d rows", 64, 32, 2, 0, {warning(mismatch(64, 32, 2, 0))}, 0, 0, 0, 0, 0},
        {"negative blocks", 64, 32, -2, 1, {warning(mismatch(64, 32, -2, 1))}, 0, 0, 0, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        SampledScene s;
        // Three inputs are told apart: -1 leaves the parameter unconnected, 0 connects a buffer
        // for which no image was registered, and a positive width supplies pixels. The pixel
        // values hardly matter here as long as they are not black, so they are filled as a single
        // block.
        if (c.width >= 0) {
            if (c.width > 0) s.useImage(c.width, c.height, smoothPixels(c.width, c.height, 1, 1));
            else s.set("brdf_bitmap", ParamItem::fromPlugin(s.buffer));
        }
        s.set("brdf_nsamples_d_theta", ParamItem::fromInt(c.nThetaD));
        s.set("brdf_nsamples_d_phi", ParamItem::fromInt(c.nPhiD));
        s.begin();
        EXPECT_EQ(s.messages(), c.messages) << c.what;
        const SampledTable& table = s.importance().table();
        EXPECT_EQ(table.usable(), c.blocks > 0) << c.what;
        if (c.blocks > 0) {
            EXPECT_EQ(table.thetaDBlocks, c.blocks) << c.what;
            EXPECT_EQ(table.phiDRows, c.rows) << c.what;
            EXPECT_EQ(table.blockWidth, c.blockWidth) << c.what;
            EXPECT_EQ(table.blockHeight, c.blockHeight) << c.what;
        }
        const FactoredImportance& importance = s.importance();
        // A refused layout must leave no lobe behind. Each case has its own scene, so there is no
        // earlier build that could be kept.
        EXPECT_EQ(importance.lobe() != nullptr, c.viewAzimuths > 0) << c.what;
        if (c.viewAzimuths > 0) {
            EXPECT_EQ(importance.current().a, 4) << c.what;
            EXPECT_EQ(importance.current().b, c.viewAzimuths) << c.what;
            EXPECT_EQ(importance.current().j, 4) << c.what;
            EXPECT_EQ(importance.current().k, 2) << c.what;
        }
    }
}

TEST(BRDFSampledFrame, BlackTablesAndRefusedBuilds) {
    SampledScene s;
    // The layout itself is valid, so the build starts and only then finds nothing to reflect. The
    // resulting scale of 0 makes the reflection colour black, and that in turn stops the hit from
    // tracing.
    s.useImage(64, 32, std::vector<AColor>(64 * 32, AColor(0.0f, 0.0f, 0.0f, 1.0f)));
    s.begin();
    EXPECT_EQ(s.messages(),
              (std::vector<std::pair<int, std::string>>{
                  preparing, warning("[BRDFSampled] The BRDF table holds no reflectance; the material reflects nothing\n")}));
    EXPECT_EQ(s.importance().colorScale(), 0.0f);
    SampledBSDF* b = s.hit();
    EXPECT_EQ(b->reflectionColor, Color());
    EXPECT_TRUE(b->noTrace);
    s.release(b);

    // A usable table, then a resolution whose build is beyond the limits: the earlier build stays.
    s.host.frameEnd();
    // Without this the messages of the first frame would still be in the log when the later
    // comparison is made.
    s.host.getRenderer().log.clearMessages();
    // Replaces the pixels under the same path between two frames; the material stays connected to
    // the buffer, which reads the new image at the next frame begin.
    StandInBitmaps::addImage(imagePath, 64, 32, smoothPixels(64, 32, 2, 32));
    s.host.frameBegin(0.0);
    const float scale = s.importance().colorScale();
    EXPECT_GT(scale, 0.0f);
    s.host.frameEnd();
    // With explicit counts of 2 and 2 the 64 x 32 image has 32 / 2 = 16 phi_h blocks, so the build
    // is anisotropic and 100^2 x 100^2 = 10^8 entries exceed 2^22, about 4.2 million.
    s.set("brdf_importance_sampling_resolution", ParamItem::fromInt(100));
    s.set("brdf_nsamples_d_theta", ParamItem::fromInt(2));
    s.set("brdf_nsamples_d_phi", ParamItem::fromInt(2));
    s.host.getRenderer().log.clearMessages();
    s.host.frameBegin(0.0);
    EXPECT_EQ(s.messages(),
              (std::vector<std::pair<int, std::string>>{
                  preparing, warning("[BRDFSampled] Importance sampling resolution 100 with 4 x 2 terms is beyond the "
                                     "limits; the previous sampling data is kept\n")}));
    // The same scale, and 4 instead of 100, show that the data of the previous frame is still in
    // use although the parameters have changed.
    EXPECT_EQ(s.importance().colorScale(), scale);
    EXPECT_EQ(s.importance().current().a, 4);
}

// A first build beyond the limits still shades the table: the counts are halved until the build
// fits (100 -> 50 -> 25: 25^2 x 25^2 entries are within 2^22, 50^2 x 50^2 are not).
TEST(BRDFSampledFrame, AFirstBuildBeyondTheLimitsStillShades) {
    SampledScene s;
    s.useImage(64, 32, smoothPixels(64, 32, 2, 32));
    s.set("brdf_importance_sampling_resolution", ParamItem::fromInt(100));
    s.set("brdf_nsamples_d_theta", ParamItem::fromInt(2));
    s.set("brdf_nsamples_d_phi", ParamItem::fromInt(2));
    s.begin();
    // The warning names the requested 100, not the reduced count; the halving shows only in the
    // values checked below.
    EXPECT_EQ(s.messages(),
              (std::vector<std::pair<int, std::string>>{
                  preparing, warning("[BRDFSampled] Importance sampling resolution 100 with 4 x 2 terms is beyond the "
                                     "limits; the previous sampling data is kept\n")}));
    ASSERT_NE(s.importance().lobe(), nullptr);
    EXPECT_GT(s.importance().colorScale(), 0.0f);
    EXPECT_EQ(s.importance().current().a, 25);
    EXPECT_EQ(s.importance().current().b, 25);
    EXPECT_EQ(s.importance().current().j, 4);
    SampledBSDF* b = s.hit();
    const Vector i = s.context().rayDir;
    Color light(1.0f, 1.0f, 1.0f), raw = light;
    // The light comes from where the viewer is, so the half vector is the view direction itself,
    // well above the horizon. Flags 3 include bit 2, without which the result would be black.
    const Color lit = b->eval(s.context(), Vector(-i.x, -i.y, -i.z), light, raw, 1.0f, 3);
    EXPECT_GT(lit.r + lit.g + lit.b, 0.0f);
    s.release(b);
}

// A scene over the smooth 64 x 32 isotropic table, begun; and the same table read directly.
struct BegunScene : SampledScene {
    // Only prepares the scene: a test sets its further parameters and then calls begin() itself.
    // The table gets the same pixels and the default counts 0 and 1, so it gives expected values
    // without going through the plug-in.
    BegunScene() : image(64, 32) {
        image.pixels = smoothPixels(64, 32, 2, 32);
        useImage(64, 32, image.pixels);
        set("color", ParamItem::fromColor(Color(0.8f, 0.6f, 0.4f)));
        table.setUp(&image, 0, 1);
    }
    // World to the hit's local frame: x along the object's z axis projected (world x), y = x x N
    // (world z), z the normal (world y).
    static Vector local(const Vector& w) { return Vector(w.x, w.z, w.y); }
    // Colour times one minus the default transparency, (0.8, 0.6, 0.4) x 0.5, times the scale the
    // build found. It is meaningful only after begin().
    Color reflection() const { return Color(0.4f, 0.3f, 0.2f) * scale(); }
    // The scale is read from a sampler made for the purpose, so this call is not free of side
    // effects: it takes an element from the pool and returns it. Hence the cast.
    float scale() const { return const_cast<BegunScene*>(this)->importance().colorScale(); }
    // The table reads through a pointer to this member, so the image must stay in place as long as
    // the table is used; a copied scene would still read the original's image.
    ImageBuffer image;
    SampledTable table;
};

void expectNear(const Color& got, const Color& want, float relative, const std::string& what) {
    // The small absolute part leaves room for rounding when the wanted value is 0, where a
    // relative tolerance alone would demand equality.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], relative * std::fabs(want[c]) + 1e-7f) << what << " " << c;
}

void expectNear(const Vector& got, const Vector& want, const std::string& what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1e-5f) << what << " " << c;
}

TEST(BRDFSampledHit, FillsTheSampler) {
    BegunScene s;
    s.set("back_side", ParamItem::fromBool(true));
    s.begin();
    ASSERT_GT(s.scale(), 0.0f);
    SampledBSDF* b = s.hit();
    const Vector i = s.context().rayDir;
    expectNear(b->reflectionColor, s.reflection(), 1e-6f, "reflection colour");
    EXPECT_EQ(b->transparency, Color(0.5f, 0.5f, 0.5f));
    // The default of 8 subdivisions, squared.
    EXPECT_EQ(b->sampleCount, 64);
    EXPECT_FALSE(b->noTrace);
    EXPECT_TRUE(b->doubleSided);
    expectNear(b->xAxis, Vector(1, 0, 0), "x axis");
    expectNear(b->yAxis, Vector(0, 0, 1), "y axis");
    // World y is the normal and becomes local z, so the last two components change places.
    expectNear(b->inverse * Vector(0.2f, 0.3f, 0.4f), Vector(0.2f, 0.4f, 0.3f), "inverse");
    expectNear(b->mirror, Vector(i.x, -i.y, i.z), "mirror");
    EXPECT_EQ(b->getBRDF(0), b);
    EXPECT_EQ(b->getBRDF(1), nullptr);
    // The sampler is already filled here. The sample count depends on the context passed in as
    // well as on the stored count, so changing the ray type or flags afterwards is enough to get
    // 0.
    s.context().rayType = 3;
    EXPECT_EQ(b->getNumSamples(s.context(), 0), 0);
    s.context().rayType = 0;
    s.context().rayFlags = QuilContext::RAY_CAUSTICS;
    EXPECT_EQ(b->getNumSamples(s.context(), 0), 0);
    s.release(b);

    // Single-sided (flags 1): the sampler for side 0 only; double-sided on a back-side hit: side 1.
    s.context().rayFlags = 0;
    b = s.hit(1);
    EXPECT_EQ(b->getBRDF(0), b);
    EXPECT_EQ(b->getBRDF(1), nullptr);
    s.release(b);
    // Double-sided still means one sampler for one side: the side that was hit. The normal is
    // turned to face that side.
    s.context().backSide = 1;
    b = s.hit();
    EXPECT_EQ(b->getBRDF(0), nullptr);
    EXPECT_EQ(b->getBRDF(1), b);
    expectNear(b->normal, Vector(0, -1, 0), "back-side normal");
    s.release(b);
}

// The change that stops tracing is a plain function pointer, so the lambdas below cannot capture;
// they reach everything through the scene.
struct NoTraceCase {
    const char* what;
    void (*setUp)(BegunScene&);
};

TEST(BRDFSampledHit, HitsThatTraceNothingHaveNoSamples) {
    const NoTraceCase cases[] = {
        {"transparency 1", [](BegunScene& s) { s.set("transparency", ParamItem::fromColor(Color(1, 1, 1))); }},
        {"back side without back_side", [](BegunScene& s) { s.context().backSide = 1; }},
        {"at the depth limit", [](BegunScene& s) { s.context().rayDepth = s.settings.options.maxDepth; }},
        {"GI ray without reflective caustics", [](BegunScene& s) { s.context().rayFlags = QuilContext::RAY_GI; }},
    };
    for (const NoTraceCase& c : cases) {
        BegunScene s;
        s.begin();
        // Pool elements are reused without being cleared. A first hit that does trace leaves
        // nonzero fields behind, so the checks below fail if the no-trace path merely skips a
        // field instead of writing it.
        SampledBSDF* first = s.hit();  // leaves a count of 64 in the pooled element
        ASSERT_EQ(first->sampleCount, 64);
        s.release(first);
        s.host.frameEnd();
        // Applied between the two frames, so that a changed parameter is seen by the next frame
        // begin and a changed context by the next hit.
        c.setUp(s);
        s.host.frameBegin(0.0);
        SampledBSDF* b = s.hit();
        // Guards the test itself: with a different element the leftovers of the first hit would
        // not be there to find.
        ASSERT_EQ(b, first) << c.what;  // the recycled element
        EXPECT_TRUE(b->noTrace) << c.what;
        EXPECT_EQ(b->reflectionColor, Color()) << c.what;
        EXPECT_EQ(b->sampleCount, 0) << c.what;
        EXPECT_EQ(b->getNumSamples(s.context(), 0), 0) << c.what;
        int id = 0;
        EXPECT_EQ(b->getNewContext(s.context(), id, 1), nullptr) << c.what;
        Color light(1.0f, 2.0f, 3.0f);
        EXPECT_EQ(b->getDiffuseColor(light), Color()) << c.what;
        // Light is left as it was when nothing is traced; the evaluation test below shows the
        // other case, where it is scaled by the transparency.
        EXPECT_EQ(light, Color(1.0f, 2.0f, 3.0f)) << c.what;
        s.release(b);
    }
}

TEST(BRDFSampledEval, TableValueWeightedAgainstItself) {
    BegunScene s;
    s.begin();
    SampledBSDF* b = s.hit();
    const Vector view = -BegunScene::local(s.context().rayDir);
    struct Light {
        Vector dir;
        float probability;
    };
    // The probabilities cover both ends of the heuristic: values comparable with the table's, and
    // 1e18, for which the weight is practically 1.
    for (const Light& l : {Light{normalize(Vector(-0.3f, 0.7f, -0.4f)), 0.8f}, Light{normalize(Vector(0.5f, 0.6f, 0.2f)), 3.0f},
                           Light{normalize(Vector(-0.1f, 0.9f, -0.5f)), 1e18f}}) {
        Color light(1.0f, 0.5f, 0.25f), raw(2.0f, 2.0f, 2.0f);
        const Color result = b->eval(s.context(), l.dir, light, raw, l.probability, 2);
        // The light goes first and the view second, both in the local frame. The value is the
        // table's own; the colour scale enters through reflection().
        const Color c = s.table.lookup(BegunScene::local(l.dir), view);
        const double bc = c.intensity(), pl = l.probability;
        // Power heuristic with exponent 2: a table value whose intensity equals the light's
        // probability weighs 1/2, and one three times smaller weighs 9 / (9 + 1) = 0.9.
        const float w = float(pl * pl / (pl * pl + bc * bc));
        // The result uses the light colour as it was before eval scaled it, hence the literal
        // instead of the variable. The tolerance is wider than elsewhere because eval reads the
        // table through the lobe warp, not directly.
        expectNear(result, c * w * 0.5f * s.reflection() * Color(1.0f, 0.5f, 0.25f), 2e-3f, "above the horizon");
        EXPECT_EQ(light, Color(0.5f, 0.25f, 0.125f));
        EXPECT_EQ(raw, Color(1.0f, 1.0f, 1.0f));
    }
    // Two ways to a black value: flags 1 lack bit 2 although the direction is above the horizon,
    // and flags 2 ask for the value of a direction below it. The light is scaled by the
    // transparency in both.
    for (const int flags : {1, 2}) {
        Color light(1.0f, 1.0f, 1.0f), raw(1.0f, 1.0f, 1.0f);
        const Vector below = flags == 2 ? normalize(Vector(0.2f, -0.1f, 0.3f)) : normalize(Vector(0.5f, 0.6f, 0.2f));
        // A light probability of 0 with a black value weighs 0 (not 0/0).
        EXPECT_EQ(b->eval(s.context(), below, light, raw, flags == 2 ? 0.0f : 1.0f, flags), Color()) << flags;
        EXPECT_EQ(light, Color(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(raw, Color(0.5f, 0.5f, 0.5f));
    }
    s.release(b);
}

TEST(BRDFSampledRays, SpawnsAndAimsReflectionRays) {
    BegunScene s;
    s.set("brdf_importance_sampling_on", ParamItem::fromBool(false));
    s.begin();
    QuilContext& sc = s.context();
    sc.shadePoint = TracePoint(1.0, 2.0, 3.0);
    sc.dDdx = Vector(0.01f, 0.0f, 0.0f);
    sc.dDdy = Vector(0.0f, 0.0f, 0.02f);
    SampledBSDF* b = s.hit();
    int id = 0;
    // Spawning gives the context its origin, range, flags and weight, but the differentials stay
    // zero until setupContext has chosen a direction.
    QuilContext* spawned = b->getNewContext(sc, id, 64);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->spawnKind, 3);
    EXPECT_EQ(spawned->rayFlags, 0x9002);
    EXPECT_EQ(spawned->spawnWeight, b->reflectionColor);
    EXPECT_EQ(spawned->spawnVector, b->mirror);
    EXPECT_EQ(spawned->rayOrigin.y, 2.0);
    EXPECT_EQ(spawned->rayStart, 0.0);
    // The limit is the float 1e18 widened to double, which is not the same number as the double
    // literal, so the exact comparison needs the cast.
    EXPECT_EQ(spawned->rayEnd, double(1e18f));
    EXPECT_EQ(spawned->dDdx, Vector());

    // Off: cos theta = u about the normal, azimuth 2 pi x dimension 1, density 1.
    spawned->samplingValues[1] = 0.25f;
    ASSERT_EQ(b->setupContext(sc, *spawned, 0.3f, 0), 1.0f);
    const float sinTheta = std::sqrt(1.0f - 0.09f);
    // With u = 0.3 and an azimuth of 0.25 x 2 pi, a quarter turn, the local direction is about (0,
    // 0.954, 0.3), which is (0, 0.3, 0.954) in the world.
    const Vector l(sinTheta * std::cos(quarterTurn), sinTheta * std::sin(quarterTurn), 0.3f);
    const Vector world(l.x, l.z, l.y);
    expectNear(spawned->rayDir, world, "uniform direction");
    EXPECT_EQ(spawned->rayProbability, 1.0f);
    const Color c = s.table.lookup(l, -BegunScene::local(sc.rayDir));
    // With a density of 1 nothing is divided out: the weight is the table value times the
    // reflection colour.
    expectNear(spawned->filterColor, c * b->reflectionColor, 2e-3f, "unclamped weight");
    // The incoming ray points towards the surface, so subtracting it adds the direction to the
    // viewer. The differential is then mirrored about this half vector instead of the shading
    // normal, because the sampled ray is a mirror reflection only about that vector.
    const Vector h = normalize(world - sc.rayDir);
    expectNear(spawned->dDdx, sc.dDdx - h * (2.0f * dot(sc.dDdx, h)), "reflected differential");
    // A direction below the geometric surface is rejected.
    sc.geomNormal = normalize(Vector(0.0f, 0.2f, -1.0f));
    s.release(b);
    // The sampler holds the geometric normal from the moment of the hit, so the changed context
    // needs a new one. The same direction now gives (0.3 x 0.2 - 0.954) / 1.02, about -0.88,
    // against the normal and is rejected.
    b = s.hit();
    EXPECT_EQ(b->setupContext(sc, *spawned, 0.3f, 0), 0.0f);
    sc.releaseContext(spawned);
    s.release(b);
}

TEST(BRDFSampledRays, ImportanceSampledDirectionsAndDensities) {
    BegunScene s;
    s.begin();
    QuilContext& sc = s.context();
    SampledBSDF* b = s.hit();
    int id = 0;
    QuilContext* spawned = b->getNewContext(sc, id, 64);
    ASSERT_NE(spawned, nullptr);
    const Vector view = -BegunScene::local(sc.rayDir);
    for (const float u : {0.1f, 0.5f, 0.9f}) {
        spawned->samplingValues[1] = 0.4f;
        spawned->samplingValue2 = 0.7f;
        const float weight = b->setupContext(sc, *spawned, u, 0);
        // Dimension 2 picks the component, u the half vector's u_h, dimension 1 its v_h.
        Vector l;
        float p = 0.0f;
        // The expected direction and density come from the same representation the sampler uses,
        // so this checks which sample dimension goes where and the change of frame, not the
        // distribution itself.
        s.importance().sampleDirection(view, 0.7f, u, 0.4f, l, p);
        EXPECT_EQ(spawned->rayProbability, p) << u;
        const Vector world(l.x, l.z, l.y);
        // The geometric normal is world y here, so the sign of y decides. The density is compared
        // for rejected directions too, the direction only for accepted ones.
        EXPECT_EQ(weight, world.y < 0.0f ? 0.0f : 1.0f) << u;
        if (weight > 0.0f) expectNear(spawned->rayDir, world, "importance direction");
        // With importance sampling on, the weight is held to 0 .. 1 per channel.
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_GE(spawned->filterColor[ch], 0.0f);
            EXPECT_LE(spawned->filterColor[ch], 1.0f);
        }
    }
    sc.releaseContext(spawned);
    s.release(b);
}

}  // namespace
