// The SH exporter as the core drives it: installed in the sequence data as the renderer
// replacement, it bakes the scene's "Node" objects at frame begin. Expected transfer comes from
// the projection of the clamped cosine (A_l * Y_lm(n)), compared within the sampling error of
// 400 stratified directions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gi/sh/ShIndexPair.h"
#include "gi/sh/ShSceneFile.h"
#include "gi/sh/tests/ShBakeScene.h"
#include "gi/sh/tests/ShTestFiles.h"

using namespace QUtils;
using namespace shtest;

namespace {

// An absolute tolerance for the scene's default of 20 subdivs: an open band 0 of 0.2821 may come
// out between 0.2621 and 0.3021. Bakes with fewer subdivs are compared in other ways.
constexpr float samplingError = 0.02f;

// Compares all coefficients of one sample point with those of a point that nothing shadows.
// openTransfer has factors for bands 0 to 2 only, so the scene's order must not exceed 2.
void expectOpenTransfer(const ShBakeScene& s, int object, int point, const Vector& n, const char* what) {
    const std::vector<float> expected = openTransfer(n, s.exporter.settings.order);
    for (int k = 0; k < s.exporter.getNumCoeffs(); ++k)
        EXPECT_NEAR(s.occlusion(object, point, k), expected[k], samplingError) << what << " point " << point << " k " << k;
}

// The texts in the order they were logged. Comparing the whole list also catches a message too
// many.
std::vector<std::string> messages(ShBakeScene& s) {
    std::vector<std::string> out;
    for (const auto& m : s.host.getLog().getMessages()) out.push_back(m.text);
    return out;
}

TEST(ShExporter, OpenQuadMatchesTheClampedCosineAndAnOccluderLowersBandZero) {
    ShBakeScene s;
    s.meshNode("floor", quad());
    s.bake();
    ASSERT_EQ(s.exporter.getNumObjects(), 1);
    ASSERT_EQ(s.exporter.getNumCoeffs(), 9);
    for (int p = 0; p < 4; ++p) expectOpenTransfer(s, 0, p, Vector(0, 0, 1), "open");
    // Around a normal along +z only the m = 0 functions are left, at k = 0, 2 and 6 for the three
    // bands.
    EXPECT_NEAR(s.occlusion(0, 0, 0), 0.2820948f, samplingError);  // Y00
    EXPECT_NEAR(s.occlusion(0, 0, 2), 0.3257350f, samplingError);  // 2/3 * sqrt(3 / 4pi)
    EXPECT_NEAR(s.occlusion(0, 0, 6), 0.1576958f, samplingError);  // 1/4 * 2 * sqrt(5 / 16pi)

    ShBakeScene covered;
    covered.meshNode("floor", quad());
    // The roof reaches at least 3 units past each floor corner at height 0.5. Rays that pass under
    // its edge rise by less than about 9.5 degrees and carry at most 0.25 / 9.25 = 2.7 percent of
    // the cosine weight, so band 0 falls from 0.282 to about 0.008, far below the limit of 0.15.
    covered.meshNode("roof", quad(4.0f, 0.5f));
    covered.bake();
    ASSERT_EQ(covered.exporter.getNumObjects(), 2);
    // The object is looked up by name, so this part does not depend on the order of the exporter's
    // table.
    const int floor = std::string(covered.exporter.getObject(0).name) == "floor" ? 0 : 1;
    for (int p = 0; p < 4; ++p) EXPECT_LT(covered.occlusion(floor, p, 0), 0.15f) << p;
}

TEST(ShExporter, BandsAndSubdivsOfOne) {
    ShBakeScene s;
    s.exporter.settings.order = 0;
    s.exporter.settings.subdivs = 1;
    s.meshNode("floor", quad());
    s.bake();
    ASSERT_EQ(s.exporter.getNumCoeffs(), 1);
    ASSERT_EQ(s.exporter.getNumDirections(), 1);
    // The direction comes from rand, so the expected value is worked out from the direction the
    // exporter really used. The weight is the sphere's 4 pi over one direction, divided by the pi
    // of the cosine term. A d.z of 0.5 would give 4 * 0.5 * 0.2820948 = 0.5642, and a direction
    // below the floor gives 0.
    const Vector d = s.exporter.getDirections()[0];
    // One direction of weight 4: 4 * max(0, d.z) * Y00 when the ray escapes.
    for (int p = 0; p < 4; ++p) EXPECT_NEAR(s.occlusion(0, p, 0), 4.0f * std::fmax(0.0f, d.z) * 0.2820948f, 1e-5f);
}

// Settings whose tables could not be held are refused before anything is sized by them: the
// renderer reads at most 64 bands, and subdivs^2 x bands^2 floats stay within 2^28.
TEST(ShExporter, OversizedSettingsAreRefused) {
    // Each case sits just past a limit. Order 64 means 65 bands, and order 2147483646 makes the
    // band count the largest int. 46341 squared is 2147488281, which no longer fits an int, so the
    // product has to be checked in a wider type. With 16 coefficients, 4096 subdivs fill 2^28
    // floats exactly and 4097 go over.
    const struct {
        int order, subdivs;
        const char* message;
    } cases[] = {{64, 1, "Spherical harmonics baking takes at most 64 bands."},
                 {2147483646, 50, "Spherical harmonics baking takes at most 64 bands."},
                 {0, 46341, "Spherical harmonics baking: too many subdivs for the number of bands."},
                 {3, 4097, "Spherical harmonics baking: too many subdivs for the number of bands."}};
    for (const auto& c : cases) {
        ShBakeScene s;
        s.exporter.settings.order = c.order;
        s.exporter.settings.subdivs = c.subdivs;
        s.meshNode("floor", quad());
        s.bake();
        // The list holds this message alone: the refusal comes before the objects are gathered, so
        // no message about missing objects follows.
        EXPECT_EQ(messages(s), std::vector<std::string>{c.message}) << c.order << " " << c.subdivs;
        EXPECT_EQ(s.host.getLog().getAbortAcknowledged(), 1);
        EXPECT_EQ(s.exporter.getNumObjects(), 0);
    }
}

TEST(ShExporter, NonFiniteRayBiasIsRefused) {
    // NaN and both infinities are tried because a plain range comparison treats them differently:
    // NaN fails it on either side.
    for (float bias : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(bias);
        ShBakeScene s;
        s.exporter.settings.rayBias = bias;
        s.meshNode("floor", quad());
        s.bake();
        EXPECT_EQ(messages(s), std::vector<std::string>{"Spherical harmonics baking: the ray bias is not a finite number."});
        EXPECT_EQ(s.host.getLog().getAbortAcknowledged(), 1);
        EXPECT_EQ(s.exporter.getNumObjects(), 0);
        // The scene sets an output name in its scratch folder and asks for both formats, so an
        // empty folder shows that neither was started.
        EXPECT_TRUE(s.scratch.files().empty());
    }
}

TEST(ShExporter, PerVertexAndPerNormalBakingOfAHardEdgedCube) {
    // Each component of a unit vector along a diagonal of the cube.
    const float r = 1.0f / std::sqrt(3.0f);
    for (int perNormal = 0; perNormal < 2; ++perNormal) {
        ShBakeScene s;
        s.exporter.settings.perNormal = perNormal;
        const TracePoint offset(10, 0, 0);
        s.meshNode("cube", hardCube(), TraceTransform(Matrix(1.0f), offset));
        s.bake();
        ASSERT_EQ(s.exporter.getNumObjects(), 1);
        const ShSamplePoints& pts = s.exporter.getObject(0).points;
        const MeshArrays cube = hardCube();
        // Per normal there is one point for each of the 4 slots on 6 sides, per vertex one for
        // each of the 8 corners.
        ASSERT_EQ(pts.sampleCount, perNormal ? 24 : 8);
        for (int p = 0; p < pts.sampleCount; ++p) {
            // Every point sees its whole cosine lobe: the cube lies behind each corner.
            int vertex = p;
            // A normal slot does not say where it lies, so its vertex is found through a face
            // corner that uses it. Slot 5, for instance, is corner 1 of side 1 and leads to vertex
            // 5. Corners that share a slot share the vertex too, so it does not matter which match
            // comes last.
            if (perNormal)
                for (size_t c = 0; c < cube.faces.size(); ++c)
                    if (cube.faceNormals[c] == p) vertex = cube.faces[c];
            const Vector v = cube.vertices[vertex];
            // Maps coordinates 0 and 1 to -r and r: vertex (1, 0, 1) gets the direction (r, -r,
            // r), which points away from the cube's centre.
            const Vector diagonal((2 * v.x - 1) * r, (2 * v.y - 1) * r, (2 * v.z - 1) * r);
            EXPECT_EQ(pts.positions[p], v + Vector(10, 0, 0)) << p;
            EXPECT_NEAR(length(pts.offsetNormals[p] - diagonal), 0.0f, 1e-6f) << p;
            // The offset normal is the summed vertex normal in both modes; only the cosine normal
            // changes, to the slot's own side normal when baking per normal. Mixing the two up
            // would pass for a smooth mesh but not for these hard edges.
            const Vector cosineNormal = perNormal ? cube.normals[p] : diagonal;
            EXPECT_NEAR(length(pts.cosineNormals()[p] - cosineNormal), 0.0f, 1e-6f) << p;
            expectOpenTransfer(s, 0, p, cosineNormal, perNormal ? "per normal" : "per vertex");
        }
    }
}

TEST(ShExporter, MirroringTransformFlipsTheNormals) {
    ShBakeScene s;
    // The matrix negates x and leaves z alone, so transforming the normal (0, 0, 1) by itself
    // would keep it. The flip has to come from the negative determinant. It turns the sign of band
    // 1, from about 0.3257 at k = 2 to -0.3257.
    s.meshNode("mirrored", quad(), TraceTransform(Matrix(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint()));
    s.bake();
    const ShSamplePoints& pts = s.exporter.getObject(0).points;
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(pts.offsetNormals[p], Vector(0, 0, -1)) << p;
        expectOpenTransfer(s, 0, p, Vector(0, 0, -1), "mirrored");
    }
}

TEST(ShExporter, UnusedVertexAndNormalSlotKeepZero) {
    for (int perNormal = 0; perNormal < 2; ++perNormal) {
        ShBakeScene s;
        s.exporter.settings.perNormal = perNormal;
        MeshArrays m = quad();
        m.vertices.push_back(Vector(5, 5, 5));     // no face uses vertex 4
        m.normals.push_back(Vector(0, 0, 1));      // nor normal slot 1
        s.meshNode("floor", m);
        s.bake();
        // Unused entries still count as sample points, so that point indices stay equal to the
        // mesh's vertex or normal indices. Their zero normal marks them, and their coefficients
        // stay exactly 0.
        const int unused = perNormal ? 1 : 4;
        const ShSamplePoints& pts = s.exporter.getObject(0).points;
        ASSERT_EQ(pts.sampleCount, perNormal ? 2 : 5);
        EXPECT_EQ(pts.offsetNormals[unused], Vector(0, 0, 0));
        for (int k = 0; k < 9; ++k) EXPECT_EQ(s.occlusion(0, unused, k), 0.0f) << k;
    }
}

// A mesh whose faces name vertices or normals it does not have is no bake object: its node is
// skipped with a message and the others bake; as the settings' node it is refused. The broken
// meshes roof the floor, so the bounces meet their valid faces as hits on no bake object.
TEST(ShExporter, MeshWhoseFacesNameMissingVerticesOrNormalsIsNotBaked) {
    // Each roof breaks one rule: an index one past the end, an index far past it, a normal index
    // list of 3 entries for 6 face corners, and a negative normal index.
    std::vector<MeshArrays> roofs(4);
    for (int r = 0; r < 4; ++r) roofs[r] = quad(4.0f, 0.5f + 0.1f * r);
    roofs[0].faces = {0, 1, 2, 0, 4, 3};  // past the four vertices
    roofs[1].faces[4] = 100000000;
    roofs[2].faceNormals = {0, 0, 0};  // shorter than the faces
    roofs[3].faceNormals[5] = -1;
    const std::vector<std::string> skipped = {"roof0 is not suitable for spherical harmonics baking.",
                                              "roof1 is not suitable for spherical harmonics baking.",
                                              "roof2 is not suitable for spherical harmonics baking.",
                                              "roof3 is not suitable for spherical harmonics baking."};
    for (int mode : {0, 1, 3})
        for (int perNormal = 0; perNormal < 2; ++perNormal) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " per normal " << perNormal);
            ShBakeScene s;
            s.exporter.settings.mode = mode;
            s.exporter.settings.perNormal = perNormal;
            s.exporter.settings.bounces = mode == 3 ? 1 : 0;
            s.exporter.settings.subdivs = 6;
            s.meshNode("floor", quad());
            for (int r = 0; r < 4; ++r) {
                const std::string name = "roof" + std::to_string(r);
                Plugin* mesh = s.mesh(name.c_str(), roofs[r]);
                s.node(name.c_str(), mesh);
                // Mode 0 bakes the selected node instead of the scene's, so one broken mesh is
                // selected for each pass: roof2 per vertex and roof3 per normal. The faults in the
                // normal indices thus count in both kinds of sampling.
                if (mode == 0 && r == 2 + perNormal) s.selectNode("roof", mesh, TraceTransform(1));
            }
            s.bake();
            std::vector<std::string> reported;
            // Only the messages about the bake are compared, so others in the log do not matter
            // here.
            for (const std::string& m : messages(s))
                if (m.find("spherical harmonics") != std::string::npos) reported.push_back(m);
            if (mode == 0) {
                // An unsuitable node is fatal in mode 0, as nothing else is left to bake; in the
                // other modes below it only costs its own object.
                EXPECT_EQ(reported, std::vector<std::string>{"Selection is not suitable for spherical harmonics baking."});
                EXPECT_EQ(s.host.getLog().getAbortAcknowledged(), 1);
                EXPECT_TRUE(s.scratch.files().empty());
                continue;
            }
            EXPECT_EQ(reported, skipped);
            ASSERT_EQ(s.exporter.getNumObjects(), 1);
            EXPECT_STREQ(s.exporter.getObject(0).name, "floor");
        }
}

// The wall stands in the plane y = 1 from z = 0 to 2 and shares an edge with the floor. Its normal
// -y faces the floor, so each can light the other.
const MeshArrays wallMesh = {{{-1, 1, 0}, {1, 1, 0}, {1, 1, 2}, {-1, 1, 2}}, {0, 1, 2, 0, 2, 3}, {{0, -1, 0}}, {0, 0, 0, 0, 0, 0}};

// An L of a floor and a wall facing it; the floor's points by the wall are half occluded.
// Returns the wall's mesh.
Plugin* buildCorner(ShBakeScene& s) {
    s.meshNode("floor", quad(), TraceTransform(1), Color(0.8f, 0.8f, 0.8f));
    Plugin* wall = s.mesh("wall", wallMesh);
    // Three different channels, so that mixed-up colours change the result. The floor is made
    // first; a test below relies on it being object 0.
    s.node("wall", wall, TraceTransform(1), "", Color(0.5f, 0.3f, 0.7f));
    return wall;
}

TEST(ShExporter, ObjectSpaceMakesARotatedNodesCoefficientsEqual) {
    std::vector<float> reference;
    // The unrotated passes have to come first: the one in object space fills the reference that
    // both rotated passes are compared with.
    for (int rotated = 0; rotated < 2; ++rotated)
        for (int objectSpace = 0; objectSpace < 2; ++objectSpace) {
            ShBakeScene s;
            s.exporter.settings.mode = 0;
            s.exporter.settings.objectSpace = objectSpace;
            const TraceTransform tm = rotated ? rotationX90(TracePoint(0, 3, 0)) : TraceTransform(1);
            MeshArrays floor = quad();
            Plugin* mesh = s.mesh("floor", floor);
            s.node("floor", mesh, tm);
            // Floor and wall turn together, so the occlusion seen from the floor is the same in
            // its own frame whatever the rotation.
            s.meshNode("wall", wallMesh, tm);
            // The settings carry their own transform for the selected node, so it has to be the
            // one given to the scene's node.
            s.selectNode("floor", mesh, tm);
            // One seed for all four bakes, so that they draw the same random numbers.
            s.bake(11);
            const std::vector<float> coeffs(s.exporter.getNodeOcclusion(), s.exporter.getNodeOcclusion() + 4 * 9);
            if (!rotated) {
                if (objectSpace) reference = coeffs;
                continue;
            }
            float largest = 0.0f;
            for (int f = 0; f < 36; ++f) largest = std::fmax(largest, std::fabs(coeffs[f] - reference[f]));
            if (objectSpace)
                EXPECT_LT(largest, 0.01f);
            else
                EXPECT_GT(largest, 0.1f);  // world space: the coefficients turn with the node
        }
}

TEST(ShExporter, ModeTwoBouncesEveryObjectThenOnlyTheSelectedOne) {
    struct Recorder : ProgressCallback {
        void setText(const char* text) override { texts.push_back(text); }
        std::vector<std::string> texts;
    } recorder;
    // Both recorder and folder are declared before the scene, so they are still there when its
    // destructor ends the frame.
    ScratchFolder folder;
    ShBakeScene s;
    s.host.getRenderer().sequence.progress = &recorder;
    s.exporter.settings.mode = 2;
    s.exporter.settings.bounces = 2;
    s.exporter.settings.subdivs = 6;
    s.exporter.settings.fileFormat = 1;
    s.exporter.settings.fileName = folder.path("bounce").c_str();
    s.selectNode("wall", buildCorner(s), TraceTransform(1));
    s.bake();
    // Light for the selected object comes from the others, so bounce 1 has to be computed for all
    // of them. The last bounce feeds no further one, and so it is baked for the selected wall
    // alone.
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"Baking SH occlusion for floor", "Baking SH occlusion for wall",
                                                        "Baking SH bounce 1 for floor", "Baking SH bounce 1 for wall",
                                                        "Baking SH bounce 2 for wall"}));
    // One query for each pass: 2 for occlusion, 2 for bounce 1 and 1 for bounce 2.
    EXPECT_EQ(recorder.displayQueries.load(), 5);
    ShSceneFile file;
    ASSERT_TRUE(file.read(folder.path("bounce.qush").c_str()));
    EXPECT_EQ(file.mode, 2);
    EXPECT_EQ(file.numChannels, 3);
    ASSERT_EQ(file.numObjects, 1);
    EXPECT_EQ(file.objects[0].sampleCount, 4);
}

// Modes 3, traced and replayed: the bounces add the wall's light to the floor; the replay
// agrees with tracing up to the colour packing (0.7 packs to 89/128) and recomputed weights.
TEST(ShExporter, ReplayedBounceAgreesWithTheTracedOne) {
    std::vector<float> totals[2];
    for (int replay = 0; replay < 2; ++replay) {
        ShBakeScene s;
        s.exporter.settings.mode = 3;
        s.exporter.settings.bounces = 2;
        s.exporter.settings.hitRecording = replay;
        buildCorner(s);
        // Both bakes use the same seed, so the traced and the replayed pass work on the same
        // random numbers.
        s.bake(3);
        const ShMeshData& floor = s.exporter.getObject(0);
        ASSERT_STREQ(floor.name, "floor");
        // Four points with 9 coefficients of three interleaved channels make 108 floats: channel
        // ch of coefficient k at point p is at 3 * (9 * p + k) + ch. The occlusion has one channel
        // and so needs no factor 3.
        totals[replay].assign(floor.total, floor.total + 4 * 9 * 3);
        // Total = occlusion + bounces: more than the occlusion in every channel by the wall.
        for (int ch = 0; ch < 3; ++ch) EXPECT_GT(floor.total[ch] - floor.occlusion[0], 0.002f) << ch;
        EXPECT_FALSE(floor.hasHitStorage());  // freed after the last bounce
    }
    for (size_t f = 0; f < totals[0].size(); ++f) EXPECT_NEAR(totals[1][f], totals[0][f], 0.004f) << f;
}

// Hits on geometry that is no bake object (a mesh without normals is none) or on a bake object
// without a BRDF shadow the point but bring no light.
TEST(ShExporter, NonBakeHitsShadowButAddNoLight) {
    for (int bakeObject = 0; bakeObject < 2; ++bakeObject)
        for (int replay = 0; replay < 2; ++replay) {
            ShBakeScene s;
            s.exporter.settings.mode = 3;
            s.exporter.settings.bounces = 1;
            s.exporter.settings.hitRecording = replay;
            s.meshNode("floor", quad());
            MeshArrays roof = quad(4.0f, 0.5f);
            // Without normals the roof is still traced as geometry but cannot be a bake object.
            // With them it is one, and the missing BRDF set below is what keeps it from giving
            // light.
            if (!bakeObject) roof.normals.clear(), roof.faceNormals.clear();
            // White, so that light wrongly taken from the roof would show clearly.
            s.node("roof", s.mesh("roof", roof), TraceTransform(1), "", Color(1, 1, 1), false);
            s.bake();
            ASSERT_EQ(s.exporter.getNumObjects(), 1 + bakeObject);
            const ShMeshData& floor = s.exporter.getObject(std::string(s.exporter.getObject(0).name) == "floor" ? 0 : 1);
            EXPECT_LT(floor.occlusion[0], 0.15f) << bakeObject << replay;
            for (int f = 0; f < 4 * 9; ++f)
                for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(floor.total[3 * f + ch], floor.occlusion[f]) << f;
        }
}

TEST(ShExporter, OneThreadAndEightGiveEqualCoefficients) {
    std::vector<float> results[2];
    const int counts[2] = {1, 8};
    for (int i = 0; i < 2; ++i) {
        ShBakeScene s;
        s.setThreads(counts[i]);
        s.exporter.settings.mode = 3;
        s.exporter.settings.bounces = 1;
        s.exporter.settings.hitRecording = 1;
        buildCorner(s);
        // The seed fixes the directions, so the thread count is the only thing that differs
        // between the two bakes.
        s.bake(5);
        for (int o = 0; o < 2; ++o) {
            const ShMeshData& object = s.exporter.getObject(o);
            // Both objects are joined in table order, so a bake that changed the order of objects
            // with the thread count would fail as well: 216 floats in each result.
            results[i].insert(results[i].end(), object.total, object.total + 4 * 9 * 3);
        }
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t f = 0; f < results[0].size(); ++f) EXPECT_NEAR(results[1][f], results[0][f], 1e-5f) << f;
}

TEST(ShExporter, FileFormatsAndFailedWrites) {
    const struct {
        int format;
        // Format 0 writes only the XML document, 1 only the .qush file and 2 both.
        bool xml, qush;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}};
    for (const auto& c : cases) {
        ScratchFolder folder;
        ShBakeScene s;
        s.exporter.settings.fileFormat = c.format;
        s.exporter.settings.fileName = folder.path("scene").c_str();
        s.meshNode("floor", quad(), TraceTransform(1));
        s.bake();
        EXPECT_EQ(!readFile(folder.path("scene.xml")).empty(), c.xml) << c.format;
        EXPECT_EQ(!readFile(folder.path("scene.qush")).empty(), c.qush) << c.format;
        // Successful writes are silent, so a message always means that something went wrong.
        EXPECT_TRUE(messages(s).empty());
    }
    ShBakeScene s;
    // The default format asks for both files. A failed XML write must not keep the .qush file from
    // being tried, and each failure gets its own message.
    s.exporter.settings.fileName = "/nonexistent-folder/scene";
    s.meshNode("floor", quad());
    s.bake();
    EXPECT_EQ(messages(s), (std::vector<std::string>{"Cannot write file: \"/nonexistent-folder/scene.xml\".",
                                                     "Cannot write file: \"/nonexistent-folder/scene.qush\"."}));
}

TEST(ShExporter, EachModeWritesItsRecord) {
    const struct {
        int mode;
        int objectSpace, channels, objects;
    } cases[] = {{0, 1, 1, 1}, {1, 0, 1, 2}, {2, 1, 3, 1}, {3, 0, 3, 2}};
    for (const auto& c : cases) {
        ShBakeScene s;
        s.exporter.settings.mode = c.mode;
        // Object space is asked for in the one-object modes only, and bounces only in modes 2 and
        // 3, matching what each record should report.
        s.exporter.settings.objectSpace = c.mode % 2 == 0;
        s.exporter.settings.bounces = c.mode >= 2;
        s.exporter.settings.subdivs = 4;
        // A node is selected in every mode. The scene modes have to ignore it and still store two
        // objects.
        s.selectNode("wall", buildCorner(s), TraceTransform(1));
        s.bake();
        ShSceneFile file;
        ASSERT_TRUE(file.read(s.scratch.path("scene.qush").c_str())) << c.mode;
        EXPECT_EQ(file.mode, c.mode);
        EXPECT_EQ(file.objectSpace, c.objectSpace) << c.mode;
        EXPECT_EQ(file.numChannels, c.channels) << c.mode;
        EXPECT_EQ(file.numObjects, c.objects) << c.mode;
        // The scene's order of 2 is stored as a count of bands, one higher.
        EXPECT_EQ(file.bands, 3);
        EXPECT_EQ(file.subdivs, 4);
        EXPECT_NE(readText(s.scratch.path("scene.xml")).find("QuilSphericalHarmonics"), std::string::npos) << c.mode;
    }
}

TEST(ShExporter, WholeSceneFileCarriesTheNodeIdsInObjectOrder) {
    ScratchFolder folder;
    ShBakeScene s;
    s.exporter.settings.fileFormat = 1;
    s.exporter.settings.fileName = folder.path("scene").c_str();
    // The ID is one entry among others in the attribute string; a node without a nodeID entry gets
    // -1.
    s.node("a", s.mesh("a", quad()), TraceTransform(1), "nodeID=12;qushFileName=x.qush");
    // Centred at x = 5 with half size 1, this quad leaves a gap to the first and lies in the same
    // plane, so neither shadows the other.
    s.node("b", s.mesh("b", quad(1.0f, 0.0f, 5.0f)), TraceTransform(1), "other=1");
    s.bake();
    ShSceneFile file;
    ASSERT_TRUE(file.read(folder.path("scene.qush").c_str()));
    EXPECT_EQ(file.mode, 1);
    ASSERT_EQ(file.numObjects, 2);
    EXPECT_EQ(file.objects[0].id, -1);  // sorted by ID on reading
    EXPECT_EQ(file.objects[1].id, 12);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(file.objects[i].coeffs[0], 0.2820948f, samplingError);
}

TEST(ShExporter, MessagesAndAbortRequests) {
    const std::string noSelection = "Selection is not suitable for spherical harmonics baking.";
    {   // mode 0 without a node mesh: nothing baked or written
        ScratchFolder folder;
        ShBakeScene s;
        s.exporter.settings.mode = 0;
        s.exporter.settings.fileName = folder.path("node").c_str();
        s.meshNode("floor", quad());
        s.bake();
        EXPECT_EQ(messages(s), std::vector<std::string>{noSelection});
        EXPECT_EQ(s.host.getLog().getAbortAcknowledged(), 1);
        EXPECT_TRUE(folder.files().empty());
    }
    {   // mode 2 whose node is no bake object of the scene: no selected object, nothing written
        ScratchFolder folder;
        ShBakeScene s;
        s.exporter.settings.mode = 2;
        s.exporter.settings.bounces = 1;
        s.exporter.settings.fileName = folder.path("node").c_str();
        Plugin* mesh = s.mesh("floor", quad());
        s.node("floor", mesh);
        // Mesh and transform are those of the scene's node and only the name differs, so matching
        // the mesh is not enough to find the selected object.
        s.selectNode("elsewhere", mesh, TraceTransform(1));
        s.bake();
        EXPECT_EQ(messages(s), std::vector<std::string>{noSelection});
        EXPECT_EQ(s.host.getLog().getAbortAcknowledged(), 1);
        EXPECT_TRUE(folder.files().empty());
    }
    {   // nodes without mesh data, then no object at all
        ShBakeScene s;
        // This node has no geometry at all.
        s.host.createPlugin("Node", "empty");
        // The inner node is created first, as an argument of the outer call, so its message comes
        // before that of the node using it as geometry.
        s.node("unplaced", s.host.createPlugin("Node", "notAMesh"));
        s.bake();
        // One message for each skipped node in creation order, then the one that ends the bake.
        EXPECT_EQ(messages(s), (std::vector<std::string>{"empty is not suitable for spherical harmonics baking.",
                                                         "notAMesh is not suitable for spherical harmonics baking.",
                                                         "unplaced is not suitable for spherical harmonics baking.",
                                                         "There are no suitable objects for spherical harmonics baking."}));
        EXPECT_EQ(s.host.getLog().getAbortAcknowledged(), 1);
    }
}

// An abort during the passes is acknowledged, and no file is written over the previous one.
TEST(ShExporter, AbortLeavesThePreviousFile) {
    ScratchFolder folder;
    const std::string previous = "previous";
    // Only the .qush file exists beforehand. It has to survive byte for byte, while the XML
    // document, which was not there, must not appear.
    writeFile(folder.path("scene.qush"), std::vector<uint8_t>(previous.begin(), previous.end()));
    ShBakeScene s;
    s.exporter.settings.fileName = folder.path("scene").c_str();
    s.meshNode("floor", quad());
    // The request is already waiting when the bake starts, so the first check for it has to stop
    // the passes.
    s.host.getLog().requestAbort(1);
    s.bake();
    EXPECT_TRUE(s.exporter.wasAborted());
    EXPECT_EQ(s.host.getLog().getAbortAcknowledged(), 1);
    const std::vector<uint8_t> kept = readFile(folder.path("scene.qush"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), previous);
    EXPECT_TRUE(readFile(folder.path("scene.xml")).empty());
}

// A scene bake that finds no object asks to abort and writes nothing over the previous bake.
TEST(ShExporter, SceneWithoutObjectsLeavesThePreviousFiles) {
    for (int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        ScratchFolder folder;
        const std::string previous = "previous";
        // Both files are put there first, as the default format would replace both.
        for (const char* name : {"scene.qush", "scene.xml"})
            writeFile(folder.path(name), std::vector<uint8_t>(previous.begin(), previous.end()));
        ShBakeScene s;
        s.exporter.settings.mode = mode;
        s.exporter.settings.bounces = 1;
        s.exporter.settings.fileName = folder.path("scene").c_str();
        s.node("unplaced", s.host.createPlugin("Node", "notAMesh"));
        s.bake();
        EXPECT_EQ(messages(s), (std::vector<std::string>{"notAMesh is not suitable for spherical harmonics baking.",
                                                         "unplaced is not suitable for spherical harmonics baking.",
                                                         "There are no suitable objects for spherical harmonics baking."}));
        EXPECT_EQ(s.host.getLog().getAbortAcknowledged(), 1);
        for (const char* name : {"scene.qush", "scene.xml"}) {
            const std::vector<uint8_t> kept = readFile(folder.path(name));
            EXPECT_EQ(std::string(kept.begin(), kept.end()), previous) << name;
        }
    }
}

// The largest magnitude sets one exponent for all three channels, and each mantissa is the channel
// * 128 / 2^(exponent - 128), cut toward zero. For (0.5, 0.3, 0.7) the exponent is 128, so 0.3 *
// 128 = 38.4 becomes 38 and 0.7 * 128 = 89.6 becomes 89. For 1.0 the exponent has to be 129, since
// a mantissa of 128 would not fit a signed byte.
TEST(ShIndexPair, SharedExponentPacking) {
    const struct {
        Color colour;
        int mantissas[3];
        int exponent;
        Color unpacked;
    } cases[] = {
        {Color(1.0f, 0.5f, 0.25f), {64, 32, 16}, 129, Color(1.0f, 0.5f, 0.25f)},
        {Color(0.0f, 0.0f, 0.0f), {0, 0, 0}, 0, Color(0.0f, 0.0f, 0.0f)},
        {Color(0.5f, 0.3f, 0.7f), {64, 38, 89}, 128, Color(0.5f, 38.0f / 128, 89.0f / 128)},
        {Color(-2.0f, 1e-33f, 0.0f), {-64, 0, 0}, 130, Color(-2.0f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        ShIndexPair pair;
        packShColor(c.colour, pair);
        EXPECT_EQ(pair.red, c.mantissas[0]);
        EXPECT_EQ(pair.green, c.mantissas[1]);
        EXPECT_EQ(pair.blue, c.mantissas[2]);
        EXPECT_EQ(pair.exponent, c.exponent);
        // Unpacking gives back exactly mantissa / 128 * 2^(exponent - 128): what the cut took away
        // is lost, and 1e-33 beside -2 comes back as 0.
        EXPECT_EQ(unpackShColor(pair), c.unpacked);
    }
}

}  // namespace
