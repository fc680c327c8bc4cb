// Set-up of the mesh store from parameter values: counts, shared storage, the set-up
// messages, face indices given as vectors, map channels and welding.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "MeshParamFixture.h"
#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshWeld.h"
#include "qutils/QuilContext.h"

using namespace meshtest;

namespace {

// Checks how parameter values become the stored mesh, and how the welding functions beneath it
// treat small vertex lists. A test fills a MeshSource and calls make(), optionally with a
// ProgressCallback that collects the set-up messages, then reads counts, indices and channels back
// from the mesh. The fake parameters also count calls, element reads and outstanding references,
// which lets tests tell shared storage from copies and notice reads that should not happen. The
// MeshWeld tests skip the mesh and call weldVertices and sortByCoordinate directly, since the
// order that the sort leaves decides which vertex represents a welded group.
std::vector<Vector> square() { return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}; }

TEST(MeshSetup, SharesTheCoreListsAndCountsWholeFaces) {
    // The flag selects whether the fake parameter hands out its whole list or is read element by
    // element; both ways must build the same mesh.
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared lists" : "element by element");
        MeshSource src;
        src.vertices = param(Value::vectorList(square()), shared);
        // Seven entries make 7 / 3 = 2 whole faces.
        src.faces = param(Value::intList({0, 1, 2, 0, 2, 3, 1}), shared);  // the 7th entry is ignored
        QUtils::ProgressCallback log;
        auto mesh = src.make(&log);
        EXPECT_EQ(mesh->getNumVertices(), 4);
        EXPECT_EQ(mesh->getNumFaces(), 2);
        EXPECT_EQ(mesh->getNumNormals(), 0);
        EXPECT_EQ(mesh->getNormals(), nullptr);
        EXPECT_EQ(mesh->getFaceNormals(), nullptr);
        const int expected[6] = {0, 1, 2, 0, 2, 3};
        for (int j = 0; j < 6; ++j) EXPECT_EQ(mesh->getFaces()[j], expected[j]);
        EXPECT_EQ(mesh->getVertices()[2], Vector(1, 1, 0));
        // The leftover entry is dropped without a message.
        EXPECT_TRUE(log.getMessages().empty());
        if (shared) {
            // The parameter's own storage is kept by reference, not copied.
            EXPECT_EQ(src.vertices->sharedReferences(), 1);
            EXPECT_EQ(src.faces->sharedReferences(), 1);
            // Destroying the mesh must give its references back, or the parameter's storage would
            // stay held after its last reader is gone.
            mesh.reset();
            EXPECT_FALSE(src.vertices->sharedReferences());
            EXPECT_EQ(src.faces->sharedReferences(), 0);
        }
    }
}

// One row of the message table. fill runs after the common two-face mesh is in place, so a row
// sets just the parameters that matter to it; messages lists the full expected output in order,
// and an empty list means silence.
struct MessageCase {
    const char* what;
    std::function<void(MeshSource&)> fill;
    std::vector<std::string> messages;
};

// Six vertices, so the valid indices are 0 to 5 and index 6 is the first one past the end.
std::vector<Vector> strip() { return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}; }

TEST(MeshSetup, ReportsEachInconsistencyOnceWithItsExactText) {
    const std::vector<MessageCase> cases = {
        {"consistent mesh", [](MeshSource& s) {
             // A single normal shared by all six corners is consistent: the normal count need not
             // match the vertex or face count.
             s.normals = param(Value::vectorList({{0, 0, 1}}));
             s.faceNormals = param(Value::intList({0, 0, 0, 0, 0, 0}));
             s.mapChannels = param(Value::list({Value::channel(1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3})}));
             s.faceMtlIDs = param(Value::intList({4, 5}));
         }, {}},
        {"vertex index -1 and n", [](MeshSource& s) { s.faces = param(Value::intList({-1, 1, 2, 0, 2, 6})); },
         {"Face vertex index out of range for mesh \"mesh1\".\n"}},
        {"face normal index out of range", [](MeshSource& s) {
             // With two normals, index 2 is one too high and -1 too low, yet the two bad entries
             // give a single message.
             s.normals = param(Value::vectorList({{0, 0, 1}, {0, 0, 1}}));
             s.faceNormals = param(Value::intList({0, 1, 2, -1, 0, 0}));
         }, {"There are out of range face normal vertices for mesh \"mesh1\"\n"}},
        {"face normals for fewer faces", [](MeshSource& s) {
             // Twelve face entries make four faces and nine face-normal entries make three. The
             // indices themselves are all valid, so the count message stands alone.
             s.faces = param(Value::intList({0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2}));
             s.normals = param(Value::vectorList({{0, 0, 1}}));
             s.faceNormals = param(Value::intList({0, 0, 0, 0, 0, 0, 0, 0, 0}));
         }, {"Face normals count (3) doesn't match face count (4) for mesh \"mesh1\"\n"}},
        {"texture faces for fewer faces and a bad texture index", [](MeshSource& s) {
             // Two problems in one channel: one texture face for two mesh faces, and index 2 where
             // there are just two texture vertices. The count is reported before the index.
             s.mapChannels = param(Value::list({Value::channel(1, {{0, 0, 0}, {1, 0, 0}}, {0, 1, 2})}));
         }, {"Texture face count (1) doesn't match face count (2) for mesh \"mesh1\"\n",
             "Face texture vertex index out of range for mesh \"mesh1\".\n"}},
        {"material IDs for fewer faces", [](MeshSource& s) { s.faceMtlIDs = param(Value::intList({7})); },
         {"Face mtlIDs count (1) doesn't match face count (2) for mesh \"mesh1\"\n"}},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        MeshSource src;
        src.vertices = param(Value::vectorList(strip()));
        src.faces = param(Value::intList({0, 1, 2, 0, 2, 3}));
        // Has to come after the defaults above, because several rows replace the face list.
        c.fill(src);
        QUtils::ProgressCallback log;
        auto mesh = src.make(&log);
        // Compares the whole list, so a repeated, extra or reordered message fails as well as a
        // missing one.
        EXPECT_EQ(texts(log), c.messages);
        // Without a message sink the same mesh sets up silently.
        auto silent = src.make(nullptr);
        EXPECT_EQ(silent->getNumFaces(), mesh->getNumFaces());
    }
}

TEST(MeshSetup, FacesGivenAsVectorsAreTruncatedAndUnrepresentableValuesAreInvalid) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MeshSource src;
    src.vertices = param(Value::vectorList(square()));
    // Each vector is one face. Truncation goes towards zero, so 1.9 becomes 1 and -0.5 becomes 0,
    // where rounding down would have made it the invalid -1. NaN, infinity and 3e9, which is above
    // the int maximum of 2147483647, have no int value, and converting them directly is undefined
    // in C++.
    src.faces = param(Value::vectorList({{1.9f, 2.0f, -0.5f}, {0, nan, 2}, {inf, 1, 2}, {3e9f, 1, 2}, {0, 1, -3e9f}}));
    QUtils::ProgressCallback log;
    auto mesh = src.make(&log);
    ASSERT_EQ(mesh->getNumFaces(), 5);
    EXPECT_EQ(mesh->getFaces()[0], 1);
    EXPECT_EQ(mesh->getFaces()[1], 2);
    EXPECT_EQ(mesh->getFaces()[2], 0);
    // Entries 3 to 14 belong to the four bad faces. Their representable components may keep their
    // value, so an entry is either -1 or a valid vertex index, but not some arbitrary number.
    for (int j = 3; j < 15; ++j) {
        const int v = mesh->getFaces()[j];
        EXPECT_TRUE(v == -1 || (v >= 0 && v < 4)) << "entry " << j << " is " << v;
    }
    // Four bad faces still give one message.
    EXPECT_EQ(texts(log), std::vector<std::string>{"Face vertex index out of range for mesh \"mesh1\".\n"});
    EXPECT_TRUE(mesh->hasFace(0));
    for (int f = 1; f < 5; ++f) {
        EXPECT_FALSE(mesh->hasFace(f));
        EXPECT_EQ(mesh->getFaceNormal(f), Vector());
    }
}

// More face vectors than an index array holds three entries of: no faces, nothing read.
TEST(MeshSetup, FaceVectorCountBeyondTheIndexArrayIsRefused) {
    // Claims a huge count without holding any elements. 3 x 715827883 = 2147483649, two above the
    // int maximum, so a product computed in int would overflow before any allocation could be
    // checked.
    struct HugeVectorList : FakeParam {
        HugeVectorList() : FakeParam(Value::vectorList({})) {}
        int getCount(double) override { return 715827883; }  // 3 x that is above INT_MAX
        int getType(int, double) override { return QUtils::TYPE_VECTOR; }
    };
    MeshSource src;
    src.vertices = param(Value::vectorList(square()));
    src.faces = std::unique_ptr<FakeParam>(new HugeVectorList);
    auto mesh = src.make();
    EXPECT_EQ(mesh->getNumFaces(), 0);
    // The count has to be refused before the loop over elements starts; the fake list has none to
    // give.
    EXPECT_EQ(src.faces->elementReads, 0);
}

TEST(MeshSetup, NormalsWithoutFaceNormalsAreIndexedLikeTheVertices) {
    MeshSource src;
    src.vertices = param(Value::vectorList(square()));
    src.faces = param(Value::intList({0, 1, 2, 0, 2, 3}));
    // Four distinct normals, so a wrong index shows up as a wrong direction.
    src.normals = param(Value::vectorList({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}}));
    auto mesh = src.make();
    ASSERT_NE(mesh->getFaceNormals(), nullptr);
    EXPECT_EQ(mesh->getNumNormals(), 4);
    // Face 1 is (0, 2, 3): its corner 2 is vertex 3 and takes normal 3. The face list stands in
    // for the missing face-normal list.
    EXPECT_EQ(mesh->getCornerNormal(1, 2, 0), Vector(0, 0, -1));
    EXPECT_EQ(mesh->getCornerNormal(0, 1, 0), Vector(0, 1, 0));
}

// The parameter is either a list of channel numbers or one flag for all channels. No parameter and
// an empty list both mean that every channel is smoothed, so an empty list does not switch
// smoothing off.
TEST(MeshSetup, SmoothDerivativeSelection) {
    struct Case {
        const char* what;
        std::unique_ptr<FakeParam> derivs;
        std::vector<int> flags;  // of channels 1, 2, 3
    };
    // A plain array, because unique_ptr members cannot be copied out of the initializer list that
    // a vector would need.
    Case cases[] = {
        {"list [1, 3]", param(Value::intList({1, 3})), {1, 0, 1}},
        {"false for all", param(Value::singleBool(false)), {0, 0, 0}},
        {"true for all", param(Value::singleBool(true)), {1, 1, 1}},
        {"absent", nullptr, {1, 1, 1}},
        {"empty list", param(Value::intList({})), {1, 1, 1}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshSource src;
        src.vertices = param(Value::vectorList(square()));
        src.faces = param(Value::intList({0, 1, 2}));
        std::vector<Value> channels;
        // Channel numbers start at 1 while positions in the store start at 0, so the list [1, 3]
        // selects positions 0 and 2.
        for (int n = 1; n <= 3; ++n) channels.push_back(Value::channel(n, square(), {0, 1, 2}));
        src.mapChannels = param(Value::list(channels));
        if (c.derivs) src.smoothDerivs = std::move(c.derivs);
        auto mesh = src.make();
        ASSERT_EQ(mesh->getNumMapChannels(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(mesh->getMapChannel(i)->channel, i + 1);
            EXPECT_EQ(mesh->getMapChannel(i)->smoothFrames, c.flags[size_t(i)]);
        }
    }
}

TEST(MeshSetup, ChannelElementsWithoutListsKeepNoData) {
    MeshSource src;
    src.vertices = param(Value::vectorList(square()));
    src.faces = param(Value::intList({0, 1, 2, 0, 2, 3}));
    // Channel 5 has vertices but no face list; the second element has no number either.
    src.mapChannels = param(Value::list({Value::list({Value::singleInt(5), Value::vectorList(square())}), Value::list({})}));
    QUtils::ProgressCallback log;
    auto mesh = src.make(&log);
    // A channel without a face list is not reported as a count mismatch, unlike a list that is too
    // short.
    EXPECT_TRUE(log.getMessages().empty());
    ASSERT_EQ(mesh->getNumMapChannels(), 2);
    // The result is the position 0 of channel 5, not a yes or no; -1 would mean not found.
    EXPECT_EQ(mesh->findMapChannel(5), 0);
    EXPECT_EQ(mesh->getMapChannel(0)->numVertices, 4);
    EXPECT_EQ(mesh->getMapChannelFaces(0), nullptr);
    EXPECT_EQ(mesh->getMapChannel(1)->channel, 0);  // getInt(0) of an empty element reads 0
    QUtils::QuilContext rc;
    rc.bary = Vector(1, 0, 0);
    EXPECT_EQ(mesh->getUVW(rc, 5), Vector());
}

TEST(MeshSetup, WeldingRemapsFaceEntriesAndKeepsTheVertices) {
    MeshSource src;
    src.vertices = param(Value::vectorList({{0, 0, 0}, {0.0005f, 0.0005f, 0}, {1, 0, 0}, {0, 1, 0}}));
    // Vertices 0 and 1 differ by 0.0005 on x and on y, so they stay apart under the negative
    // threshold and merge under 0.001.
    src.faces = param(Value::intList({1, 2, 3, 0, 1, 3}));
    src.weldThreshold = param(Value::singleFloat(-1.0f));
    auto untouched = src.make();
    EXPECT_EQ(untouched->getFaces()[0], 1);
    EXPECT_EQ(untouched->getFaces()[4], 1);

    src.weldThreshold = param(Value::singleFloat(0.001f));
    auto welded = src.make();
    EXPECT_EQ(welded->getNumVertices(), 4);
    // Each 1 becomes 0. Face 1 turns into (0, 0, 3), which is degenerate but still kept, so face
    // numbers do not shift; vertex 1 stays in the list unused.
    const int expected[6] = {0, 2, 3, 0, 0, 3};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(welded->getFaces()[j], expected[j]);
    // The parameter's own list is not written.
    EXPECT_EQ(src.faces->sharedReferences(), 1);  // the first mesh still shares it
}

// On each axis a run takes vertices while they lie within the threshold of its first one. With
// threshold 1 and x at 0, 0.6 and 1.2, the third starts a new run, since 1.2 - 0 > 1, although it
// is just 0.6 from its neighbour. The representative is whichever vertex the sort leaves first,
// which in the last case makes vertex 0 map to 4 and vertex 2 to 5.
TEST(MeshWeld, RunsAreMeasuredFromTheirFirstVertexAndRepresentativesFollowTheSort) {
    struct Case {
        const char* what;
        std::vector<Vector> vertices;
        float threshold;
        std::vector<int> remap;  // empty: nothing welded
    };
    const std::vector<Case> cases = {
        {"three equal", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0.0f, {0, 0, 0}},
        {"0.6 d apart", {{0, 0, 0}, {0.6f, 0, 0}, {1.2f, 0, 0}}, 1.0f, {0, 0, 2}},
        {"no neighbours", {{0, 0, 0}, {2, 0, 0}}, 1.0f, {}},
        {"negative threshold", {{0, 0, 0}, {0, 0, 0}}, -1.0f, {}},
        {"apart on z only", {{0, 0, 0}, {0, 0, 2}}, 1.0f, {}},
        {"mixed", {{1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {5, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0.5f}}, 0.5f,
         {0, 1, 0, 3, 1, 0, 1}},
        {"representative is not the lowest index",
         {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, {2, 0, 0}, {1, 0, 0}}, 0.0f, {4, 1, 5, 1, 4, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> remap;
        const bool welded = weldVertices(c.vertices.data(), int(c.vertices.size()), c.threshold, remap);
        // The return value and the list must agree: false goes with an empty remap, not with an
        // identity one.
        EXPECT_EQ(welded, !c.remap.empty());
        EXPECT_EQ(remap, c.remap);
    }
}

TEST(MeshWeld, SortIsInPlaceAndKeepsEqualKeysAfterThePivot) {
    const std::vector<Vector> v = {{2, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    std::vector<int> order = {0, 1, 2, 3, 4};
    // Both bounds are inclusive, so five elements are sorted with 0 and 4.
    sortByCoordinate(order.data(), 0, 4, v.data(), 0);
    // Checks ascending keys separately from the exact order below, so a failure tells a broken
    // sort from a changed order among equal keys.
    for (size_t i = 1; i < order.size(); ++i) EXPECT_LE(v[size_t(order[i - 1])].x, v[size_t(order[i])].x);
    // Worked by hand from the pivot rule: middle element to the end, smaller keys to the front.
    EXPECT_EQ(order, (std::vector<int>{3, 4, 1, 2, 0}));
}

TEST(MeshSetup, SecondSetupReturnsAtOnce) {
    MeshSource src;
    src.vertices = param(Value::vectorList(square()));
    src.faces = param(Value::intList({0, 1, 2}));
    auto mesh = src.make();
    const Vector* vertices = mesh->getVertices();
    // make() has already run setup() once, so the counters are cleared to count just the second
    // call.
    src.vertices->calls = src.faces->calls = 0;
    QUtils::ProgressCallback log;
    mesh->setup(&log);
    EXPECT_EQ(src.vertices->calls + src.faces->calls, 0);
    // The same pointer shows that the stored list was neither rebuilt nor replaced.
    EXPECT_EQ(mesh->getVertices(), vertices);
    EXPECT_EQ(mesh->getNumFaces(), 1);
}

// The vertex list is present but empty and the face list is absent; both lead to zero counts and
// to the inverted box that stands for no extent.
TEST(MeshSetup, EmptyOrAbsentParametersGiveAnEmptyMesh) {
    MeshSource src;
    src.vertices = param(Value::vectorList({}));
    auto mesh = src.make();
    EXPECT_EQ(mesh->getNumVertices(), 0);
    EXPECT_EQ(mesh->getNumFaces(), 0);
    const QUtils::StaticBox box = mesh->getBox();
    EXPECT_EQ(box.pmin, Vector(1e20f, 1e20f, 1e20f));
    EXPECT_EQ(box.pmax, Vector(-1e20f, -1e20f, -1e20f));
}

}  // namespace
