// Points picked on the mesh light: faces by area, points uniform in a face, the sample colour
// and density, one- and double-sided emission, time samples, and the density of a ray that hits
// the light's render instance.
#include <random>

#include "MeshLightSupport.h"
#include "qutils/IntersectionData.h"
#include "qutils/RayRecord.h"

namespace {

using namespace meshlighttest;

// Checks the points a mesh light picks against hand-computed values, statistics and the light's
// own answer for a ray that hits it. A SquareScene supplies the unit square at z = 2, and its
// sample() builds a shading point and calls samplePoint; other tests assemble random, degenerate
// or moving meshes on a plain MeshLightScene. Parameters and meshes are set before begin(), which
// compiles the frame whose time samples the tests then read. Two numbers drive each pick: u
// selects a face by cumulative area and what remains of it, together with v, places the point in
// that face.
struct SquareScene : MeshLightScene {
    explicit SquareScene(bool start = true) {
        square();
        if (start) begin();
    }
    // A sample for a shading point at p facing n (false: none).
    bool sample(float u, float v, AreaLightSample& s, const Vector& p = Vector(0.5f, 0.5f, 0.0f),
                const Vector& n = Vector(0, 0, 1), double time = 0.0) {
        QuilContext sc = point(p, n, time);
        return light->samplePoint(sc, p, u, v, s);
    }
};

void expectVector(const Vector& a, const Vector& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(MeshLightSampling, UnitSquarePicksFacesByAreaAndPointsByTheRestOfU) {
    SquareScene scene;
    const MeshLightAtTime& s = *scene.light->timeSample(0);
    // Two faces of 0.5 each, so the first takes u from 0 up to 0.5 and the second the rest.
    EXPECT_DOUBLE_EQ(s.totalArea, 1.0);
    const struct {
        float u, v;
        int face;
        Vector point;  // on the light, world space (the light sits at z = 2)
    } cases[] = {
        {0.0f, 0.25f, 0, {0.5f, 0.5f, 2.0f}},      // g = 0, s = 0.5: halfway from v0 to v2
        {0.25f, 0.25f, 0, {0.5f, 0.75f, 2.0f}},    // (0.25, 0.25, 0.5) of (0,0) (0,1) (1,1)
        {0.4999f, 0.0f, 0, {1.0f, 1.0f, 2.0f}},    // v = 0: the third vertex
        {0.5f, 0.0f, 1, {1.0f, 0.0f, 2.0f}},       // the second face from u = 0.5
        {0.75f, 1.0f, 1, {0.5f, 0.5f, 2.0f}},      // v = 1: on the edge from v0 to v1
        {1.0f, 0.0f, 1, {1.0f, 0.0f, 2.0f}},       // u = 1: the last face, its third vertex
        {1.0f, 1.0f, 1, {1.0f, 1.0f, 2.0f}},       // u = 1, v = 1: the second vertex
    };
    for (const auto& c : cases) {
        int face = -1;
        double rest = 0.0;
        ASSERT_TRUE(s.pickFace(c.u, face, rest)) << c.u;
        EXPECT_EQ(face, c.face) << c.u;
        AreaLightSample sample;
        // The expected points follow from s = sqrt(v) and g, the position of u within its face's
        // share: the corner weights are s(1 - g), s g and 1 - s. For u = v = 0.25, g = 0.5 and s =
        // 0.5, which gives 0.25, 0.25 and 0.5.
        ASSERT_TRUE(scene.sample(c.u, c.v, sample)) << c.u << " " << c.v;
        expectVector(sample.point, c.point);
        expectVector(sample.normal, Vector(0, 0, -1));
    }
    // pi times the area of 1, for emission from one side.
    EXPECT_NEAR(scene.light->getPowerNormalization(0, 0.0), PI, 1e-6);
}

TEST(MeshLightSampling, ColourAndDensityFollowDistanceAndCosines) {
    // The point (0.5, 0.75, 2) seen from (0.5, 0.5, 0): D = (0, 0.25, 2).
    const double d2 = 0.25 * 0.25 + 4.0, d = std::sqrt(d2), r = 2.0 / d;
    // d2 = 4.0625 and r = 0.9923, so C = 0.2443. Both normals lie along z, so the cosine at the
    // light and the one at the shading point are the same r.
    const double C = r / d2;  // area 1
    const struct {
        const char* what;
        bool noDecay, ignoreNormals;
        double colour;
    } cases[] = {{"decay", false, true, C / PI},
                 {"noDecay", true, true, 1.0},
                 {"light normals", false, false, C / PI * r},
                 {"noDecay, light normals", true, false, r}};
    for (const auto& c : cases) {
        // Not started yet, so that the two switches are in place when the frame is compiled.
        SquareScene scene(false);
        scene.set("noDecay", ParamItem::fromBool(c.noDecay));
        scene.set("ignoreLightNormals", ParamItem::fromBool(c.ignoreNormals));
        scene.begin();
        AreaLightSample s;
        ASSERT_TRUE(scene.sample(0.25f, 0.25f, s)) << c.what;
        EXPECT_NEAR(s.color.r, c.colour, 1e-5) << c.what;
        EXPECT_NEAR(s.color.b, c.colour, 1e-5) << c.what;
        // The same in the four cases, 2 pi / 0.2443 = 25.7: the switches change the colour a
        // sample carries, not how likely it is.
        EXPECT_NEAR(s.density, 2.0 * PI / C, 1e-3) << c.what;
        EXPECT_NEAR(s.cosine, r, 1e-6) << c.what;
        // The vector to the light keeps its length; it is not the unit direction.
        expectVector(s.vector, Vector(0.0f, 0.25f, 2.0f));
    }
}

TEST(MeshLightSampling, OneSidedLightGivesNothingFromBehindDoubleSidedTheSameDensity) {
    SquareScene front;
    AreaLightSample below, above;
    ASSERT_TRUE(front.sample(0.25f, 0.25f, below));
    // From z = 4 the point looks down at the side that does not emit, so there is no sample at
    // all, not a black one.
    EXPECT_FALSE(front.sample(0.25f, 0.25f, above, Vector(0.5f, 0.5f, 4.0f), Vector(0, 0, -1)));

    SquareScene both(false);
    both.set("doubleSided", ParamItem::fromBool(true));
    both.begin();
    ASSERT_TRUE(both.sample(0.25f, 0.25f, above, Vector(0.5f, 0.5f, 4.0f), Vector(0, 0, -1)));
    // z = 4 is as far above the light as z = 0 is below it, so distance and cosine match and so
    // must density and colour.
    EXPECT_NEAR(above.density, below.density, 1e-3f);
    EXPECT_NEAR(above.color.g, below.color.g, 1e-6f);
    // Both sides emit, which doubles the one-sided value of pi.
    EXPECT_NEAR(both.light->getPowerNormalization(0, 0.0), 2.0 * PI, 1e-5);
}

TEST(MeshLightSampling, DegenerateLastFaceFailsTheSampleInsteadOfGivingNaN) {
    MeshLightScene scene;
    // The square's two faces, then a face whose corners coincide.
    std::vector<Vector> vertices = squareVertices();
    vertices.push_back(Vector(2, 2, 0));
    std::vector<int> faces = squareFaces();
    // The corners are vertex 4 three times, so the face has no area and adds nothing to the
    // cumulative sum.
    for (int k = 0; k < 3; ++k) faces.push_back(4);
    scene.addMesh(vertices, faces);
    scene.set("transform", ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0, 0, 2))));
    scene.begin();
    const MeshLightAtTime& s = *scene.light->timeSample(0);
    EXPECT_EQ(s.numFaces, 3);
    EXPECT_EQ(const_cast<MeshLightAtTime&>(s).tree.getNumFaces(), 2);  // the degenerate face stays out of the tree
    int face;
    double rest;
    // Dividing by this face's zero area would give NaN, so the pick has to report failure.
    EXPECT_FALSE(s.pickFace(1.0f, face, rest));  // u = 1 falls back to the last face
    QuilContext sc = MeshLightScene::point(Vector(0.5f, 0.5f, 0), Vector(0, 0, 1));
    AreaLightSample sample;
    EXPECT_FALSE(scene.light->samplePoint(sc, Vector(0.5f, 0.5f, 0), 1.0f, 0.5f, sample));
    // 0.99 still lies in the second face's share, 0.5 to 1, so the empty face spoils nothing but
    // the end of the range.
    EXPECT_TRUE(scene.light->samplePoint(sc, Vector(0.5f, 0.5f, 0), 0.99f, 0.5f, sample));
    EXPECT_TRUE(std::isfinite(sample.color.r));
}

// A random mesh above the origin, facing down.
void randomMesh(std::mt19937& rng, int faces, std::vector<Vector>& vertices, std::vector<int>& indices) {
    // Edge lengths start at 0.05, which keeps each face's area above zero.
    std::uniform_real_distribution<float> pos(-1.0f, 1.0f), size(0.05f, 0.6f);
    for (int f = 0; f < faces; ++f) {
        const Vector c(pos(rng) * 3, pos(rng) * 3, 2.0f + pos(rng) * 0.2f);
        const float a = size(rng), b = size(rng);
        // Each face gets three vertices of its own; none are shared.
        const int base = int(vertices.size());
        vertices.push_back(c);
        vertices.push_back(c + Vector(0, a, 0.1f * pos(rng)));
        // This corner order makes the z part of the normal -a b, below zero for the sizes drawn,
        // so the face looks down however it is tilted by the random heights.
        vertices.push_back(c + Vector(b, a * pos(rng), 0.1f * pos(rng)));
        for (int k = 0; k < 3; ++k) indices.push_back(base + k);
    }
}

// Sums the squared deviations, each divided by its expected count, so no expected count may be
// zero. Counts of 12 and 8 where 10 and 10 are expected give 0.4 + 0.4 = 0.8.
double chiSquare(const std::vector<int>& counts, const std::vector<double>& expected) {
    double x2 = 0.0;
    for (size_t i = 0; i < counts.size(); ++i) x2 += (counts[i] - expected[i]) * (counts[i] - expected[i]) / expected[i];
    return x2;
}

TEST(MeshLightSampling, RandomMeshPicksFacesByAreaAndPointsUniformlyInAFace) {
    // A fixed seed makes the run repeatable, so the statistical limits below do not fail now and
    // then by chance.
    std::mt19937 rng(81);
    std::vector<Vector> vertices;
    std::vector<int> indices;
    constexpr int faces = 20;
    randomMesh(rng, faces, vertices, indices);
    MeshLightScene scene;
    scene.addMesh(vertices, indices);
    scene.set("doubleSided", ParamItem::fromBool(true));  // tilted faces light the origin too
    scene.begin();
    const MeshLightAtTime& s = *scene.light->timeSample(0);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    constexpr int n = 40000;
    std::vector<int> perFace(faces, 0);
    for (int i = 0; i < n; ++i) {
        int face;
        double rest;
        ASSERT_TRUE(s.pickFace(uniform(rng), face, rest));
        ++perFace[size_t(face)];
    }
    std::vector<double> expected;
    // A face's share of the 40000 picks is its share of the total area.
    for (int f = 0; f < faces; ++f) expected.push_back(n * s.faceRecords[size_t(f)].area / s.totalArea);
    EXPECT_LT(chiSquare(perFace, expected), 43.8);  // 19 degrees of freedom, p = 0.001

    // Points inside one face, counted in its four midpoint sub-triangles (equal areas).
    const int face = 7;
    Vector v0, v1, v2;
    s.corners(face, v0, v1, v2);
    // The range of u that selects this face. Reading the record after it works because face 7 is
    // not the last one.
    const double lo = s.faceRecords[face].cumulative / s.totalArea, hi = s.faceRecords[face + 1].cumulative / s.totalArea;
    std::vector<int> quarter(4, 0);
    const Vector e1 = v1 - v0, e2 = v2 - v0;
    // The terms of the 2 x 2 system that turns a point back into corner weights. The determinant
    // is nonzero because the face has an area.
    const float d11 = dot(e1, e1), d12 = dot(e1, e2), d22 = dot(e2, e2), det = d11 * d22 - d12 * d12;
    const QuilContext sc = MeshLightScene::point(Vector(0, 0, 0), Vector(0, 0, 1));
    for (int i = 0; i < n / 4; ++i) {
        // Stays 0.1% away from both ends of the range, so rounding to float does not push u into a
        // neighbouring face.
        const float u = float(lo + (hi - lo) * (0.001 + 0.998 * uniform(rng)));
        AreaLightSample sample;
        ASSERT_TRUE(scene.light->samplePoint(sc, Vector(0, 0, 0), u, uniform(rng), sample));
        const Vector q = sample.point - v0;
        // Solves q = b1 e1 + b2 e2, which makes b1 the weight of v1 and b2 that of v2.
        const float b1 = (d22 * dot(q, e1) - d12 * dot(q, e2)) / det, b2 = (d11 * dot(q, e2) - d12 * dot(q, e1)) / det;
        // A weight above one half means the sub-triangle at that corner; b1 + b2 below one half
        // means the one at v0. Weights such as 0.4 and 0.4 fit none of these and belong to the
        // middle.
        const int bin = b1 > 0.5f ? 1 : b2 > 0.5f ? 2 : (b1 + b2 < 0.5f ? 0 : 3);
        ++quarter[size_t(bin)];
    }
    // 10000 points over four equal areas, so 2500 are expected in each. The limit corresponds to p
    // = 0.001.
    EXPECT_LT(chiSquare(quarter, std::vector<double>(4, n / 16.0)), 16.27);  // 3 degrees of freedom
}

TEST(MeshLightSampling, SampleDensityEqualsTheDensityOfARayHittingTheInstance) {
    std::mt19937 rng(7);
    std::vector<Vector> vertices;
    std::vector<int> indices;
    randomMesh(rng, 12, vertices, indices);
    MeshLightScene scene;
    scene.addMesh(vertices, indices);
    // The tilted faces may turn away from some origins; with both sides emitting they still give
    // samples to compare.
    scene.set("doubleSided", ParamItem::fromBool(true));
    scene.begin();
    ASSERT_NE(scene.light->renderInstance(), nullptr);
    std::uniform_real_distribution<float> uniform(0.05f, 0.95f);
    int compared = 0;
    for (int i = 0; i < 50; ++i) {
        const Vector origin(uniform(rng) - 0.5f, uniform(rng) - 0.5f, 0.0f);
        QuilContext sc = MeshLightScene::point(origin, Vector(0, 0, 1));
        AreaLightSample s;
        if (!scene.light->samplePoint(sc, origin, uniform(rng), uniform(rng), s)) continue;
        RayRecord ray;
        ray.origin = TracePoint(origin);
        // Shoots along the sampled direction, so the ray should come back to the sampled point
        // unless something lies in front of it.
        ray.dir = s.dir;
        ray.tmin = 0.0;
        ray.tmax = 1e18;
        IntersectionData hit;
        if (!scene.renderer().collector.intersect(ray, hit)) continue;
        if ((hit.point.toVector() - s.point).length() > 1e-4f) continue;  // another face is in front
        QuilContext at;
        at.setRayResult(hit, 1);
        at.rayOrigin = TracePoint(origin);
        // Light sampling and BRDF sampling can be weighed against each other just when both use
        // the same density for the same direction. The ratio is tested because densities vary
        // widely with face size and distance.
        EXPECT_NEAR(scene.light->getSolidAngleFactor(at) / s.density, 1.0, 1e-3) << i;
        ++compared;
    }
    // The loop skips draws it cannot compare, so without this count the test could pass having
    // checked next to nothing.
    EXPECT_GT(compared, 20);
}

TEST(MeshLightSampling, TimeSamplesInterpolateVerticesOfEqualMeshes) {
    // The square at z = 0, 1 and 3 at the times 0, 0.5 and 1.
    MeshLightScene scene;
    Plugin* mesh = scene.addMesh(squareVertices(), squareFaces());
    auto at = [](float z) {
        std::vector<Vector> v = squareVertices();
        for (Vector& p : v) p.z = z;
        return ParamItem::vectorList(v);
    };
    scene.host.setParamKeys(mesh, "vertices", {{0.0, at(0)}, {0.5, at(1)}, {1.0, at(3)}});
    // Three samples over the blur interval 0 to 1 fall on the three keys.
    scene.motion(3);
    scene.begin();
    ASSERT_EQ(scene.light->getNumTimeSamples(), 3);
    const struct {
        double time;
        float z;
    } cases[] = {{0.0, 0.0f}, {0.25, 0.5f}, {0.5, 1.0f}, {0.75, 2.0f}, {1.0, 3.0f}};
    // The steps in height differ, 1 and then 2, so using just the outer samples would show: at
    // 0.75 it would give 2.25, while halfway between 1 and 3 is 2.
    for (const auto& c : cases) {
        AreaLightSample s;
        // At z = -1 the shading point stays below the light even at time 0, on the side its faces
        // emit to.
        QuilContext sc = MeshLightScene::point(Vector(0.5f, 0.5f, -1.0f), Vector(0, 0, 1), c.time);
        ASSERT_TRUE(scene.light->samplePoint(sc, Vector(0.5f, 0.5f, -1.0f), 0.25f, 0.25f, s)) << c.time;
        expectVector(s.point, Vector(0.5f, 0.75f, c.z));
    }
}

TEST(MeshLightSampling, TimeSampleWithOtherFacesIsNotInterpolated) {
    // At time 1 the mesh has one face more: times after the middle keep the middle mesh.
    MeshLightScene scene;
    Plugin* mesh = scene.addMesh(squareVertices(), squareFaces());
    std::vector<Vector> moved = squareVertices();
    for (Vector& p : moved) p.z = 1.0f;
    std::vector<Vector> far = squareVertices();
    for (Vector& p : far) p.z = 3.0f;
    // Vertex 4, used by the extra face (0, 3, 4) below.
    far.push_back(Vector(5, 5, 3));
    std::vector<int> moreFaces = squareFaces();
    for (int k : {0, 3, 4}) moreFaces.push_back(k);
    scene.host.setParamKeys(mesh, "vertices",
                            {{0.0, ParamItem::vectorList(squareVertices())}, {0.5, ParamItem::vectorList(moved)},
                             {1.0, ParamItem::vectorList(far)}});
    // Faces are keyed at the same times as the vertices, so each time sample sees an index list
    // that fits its vertices.
    scene.host.setParamKeys(mesh, "faces",
                            {{0.0, ParamItem::intList(squareFaces())}, {0.5, ParamItem::intList(squareFaces())},
                             {1.0, ParamItem::intList(moreFaces)}});
    scene.motion(3);
    scene.begin();
    ASSERT_EQ(scene.light->timeSample(2)->numFaces, 3);
    AreaLightSample s;
    QuilContext sc = MeshLightScene::point(Vector(0.5f, 0.5f, -1.0f), Vector(0, 0, 1), 0.75);
    ASSERT_TRUE(scene.light->samplePoint(sc, Vector(0.5f, 0.5f, -1.0f), 0.25f, 0.25f, s));
    // Interpolated, the height at 0.75 would be 2. It stays at the middle mesh's 1, because
    // vertices of meshes with different faces cannot be paired.
    expectVector(s.point, Vector(0.5f, 0.75f, 1.0f));
    // Between the first two samples the faces are equal, so the same light still interpolates
    // there: halfway from 0 to 1 is 0.5.
    sc.motionTime = 0.25;
    ASSERT_TRUE(scene.light->samplePoint(sc, Vector(0.5f, 0.5f, -1.0f), 0.25f, 0.25f, s));
    expectVector(s.point, Vector(0.5f, 0.75f, 0.5f));
}

}  // namespace
