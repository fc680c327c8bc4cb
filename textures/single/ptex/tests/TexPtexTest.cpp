// TexPtex as the renderer uses it: loaded from its library, given a shared Ptex file and the
// exporter's polygon mesh and render triangles, evaluated at hits on those triangles. Expected
// texels come from the data's own rule: channel c of texel (x, y) of face f is
// ((7f + 13x + 29y + 71c) mod 251) / 250, rounded to the file's data type.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/tests/texture/TextureTestScene.h"
#include "platform/os/Sanitizers.h"
#include "platform/ptex/tests/PtexTestFiles.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace QUtils;

namespace {

enum DataKind { U8, U16, HALF, F32 };

float texel(int f, int x, int y, int c, DataKind kind) {
    const double v = ((7 * f + 13 * x + 29 * y + 71 * c) % 251) / 250.0;
    switch (kind) {
    case U8: return float(std::round(v * 255.0) / 255.0);
    case U16: return float(std::round(v * 65535.0) / 65535.0);
    default: return float(v);  // half: compared with a half-sized tolerance
    }
}

struct Texel {
    int face = -1, x = -1, y = -1;
};

// The face and texel of an RGB float file whose value this colour is (point filter).
Texel decode(const AColor& c, int faces) {
    for (int f = 0; f < faces; ++f)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                bool all = true;
                for (int ch = 0; ch < 3; ++ch)
                    all = all && std::fabs(c.color[ch] - texel(f, x, y, ch, F32)) < 1e-6f;
                if (all) return {f, x, y};
            }
    return {};
}

struct Mesh {
    std::vector<Vector> vertices;
    std::vector<int> origFaces, degrees, faces;
};

// The 2x2 grid of the shared grid files: vertices (x, y, 0), index 3y + x.
Mesh gridMesh() {
    Mesh m;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) m.vertices.push_back(Vector(float(x), float(y), 0.0f));
    m.origFaces = {0, 1, 4, 3, 1, 2, 5, 4, 3, 4, 7, 6, 4, 5, 8, 7};
    m.degrees = {4, 4, 4, 4};
    m.faces = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 3, 4, 7, 3, 7, 6, 4, 5, 8, 4, 8, 7};
    return m;
}

// The quad-pentagon file's mesh: a unit quad (Ptex face 0) beside a regular pentagon (faces
// 1 to 5). quadDiagonal 0 splits the quad 0-2, 1 splits it 1-3.
Mesh quadPentagonMesh(int quadDiagonal = 0) {
    Mesh m;
    m.vertices = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)};
    for (int c = 0; c < 5; ++c) {
        const double a = 2.0 * M_PI * c / 5.0;
        m.vertices.push_back(Vector(float(3.0 + std::cos(a)), float(std::sin(a)), 0.0f));
    }
    m.origFaces = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    m.degrees = {4, 5};
    m.faces = quadDiagonal == 0 ? std::vector<int>{0, 1, 2, 0, 2, 3} : std::vector<int>{0, 1, 3, 1, 2, 3};
    for (int t : {4, 5, 6, 4, 6, 7, 4, 7, 8}) m.faces.push_back(t);
    return m;
}

// The render triangle of the mesh (all in the z = 0 plane) that holds the point.
int fanTriangle(const Mesh& m, const Vector& p) {
    auto side = [](const Vector& a, const Vector& b, const Vector& q) {
        return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
    };
    for (size_t t = 0; 3 * t < m.faces.size(); ++t) {
        const Vector& a = m.vertices[size_t(m.faces[3 * t])];
        const Vector& b = m.vertices[size_t(m.faces[3 * t + 1])];
        const Vector& d = m.vertices[size_t(m.faces[3 * t + 2])];
        if (side(a, b, p) >= 0 && side(b, d, p) >= 0 && side(d, a, p) >= 0) return int(t);
    }
    return -1;
}

class PtexScene : public TextureTestScene {
public:
    PtexScene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexPtex.so");
        tex = create("TexPtex");
    }
    void file(const std::string& path) { set(tex, "ptex_file", ParamItem::fromString(path.c_str())); }
    void mesh(const Mesh& m) {
        geometry = m;
        set(tex, "vertices", ParamItem::vectorList(m.vertices));
        set(tex, "origFaces", ParamItem::intList(m.origFaces));
        set(tex, "origFacesDegree", ParamItem::intList(m.degrees));
        set(tex, "faces", ParamItem::intList(m.faces));
    }
    // A hit at (x, y, 0) on render triangle t of the mesh.
    QuilContext hitContext(int t, float x, float y) {
        QuilContext rc = context();
        const Vector o = geometry.vertices[size_t(geometry.faces[size_t(3 * t)])];
        const Vector e1 = geometry.vertices[size_t(geometry.faces[size_t(3 * t + 1)])] - o;
        const Vector e2 = geometry.vertices[size_t(geometry.faces[size_t(3 * t + 2)])] - o;
        const double det = double(e1.x) * e2.y - double(e1.y) * e2.x;
        const double dx = x - o.x, dy = y - o.y;
        const float b1 = float((dx * e2.y - dy * e2.x) / det), b2 = float((e1.x * dy - e1.y * dx) / det);
        rc.faceIndex = t;
        rc.bary = Vector(1.0f - b1 - b2, b1, b2);
        rc.hitTriangleOrigin = TracePoint(o);
        rc.hitTriangleEdge1 = e1;
        rc.hitTriangleEdge2 = e2;
        return rc;
    }
    AColor hit(int t, float x, float y) {
        QuilContext rc = hitContext(t, x, y);
        return colorOf(tex)->getTexColor(rc);
    }
    Plugin* tex;
    Mesh geometry;
};

void expectColor(const AColor& got, float r, float g, float b, float a, float tol = 1e-6f) {
    EXPECT_NEAR(got.color.r, r, tol);
    EXPECT_NEAR(got.color.g, g, tol);
    EXPECT_NEAR(got.color.b, b, tol);
    EXPECT_NEAR(got.alpha, a, tol);
}

void expectWhite(const AColor& got) { expectColor(got, 1, 1, 1, 1, 0.0f); }

}  // namespace

TEST(TexPtex, LibraryAndListing) {
    expectOneTextureLibrary({"TexPtex", "Ptex texture for Quil", 20100607000ULL});
    EXPECT_NE(20100607000ULL >> 32, 0u);
    const std::string expected =
        "Parameters for plugin 'TexPtex'\n"
        "  ptex_file: string = \"\", The Ptex texture file\n"
        "  filter_type: integer = 0, Type of filter used for the texture\n"
        "  width: float = 1, width parameter used for filtering\n"
        "  blur: float = 0, blur parameter used for filtering\n"
        "  sharpness: float = 0, Sharpness parameter for the general bicubic filter\n"
        "  lerp: bool = false, Interpolation between mipmap levels\n"
        "  reverse_vertices: bool = false, Reverses the order of vertices\n"
        "  r_channel: integer = 0, The index of the channel which will be used as a red channel.\n"
        "  g_channel: integer = 1, The index of the channel which will be used as a green channel.\n"
        "  b_channel: integer = 2, The index of the channel which will be used as a blue channel.\n"
        "  a_channel: integer = -1, The index of the channel which will be used as a alpha channel.\n"
        "  auto_color: bool = true, Use automatic color channel selection.\n"
        "  auto_alpha: bool = true, Use automatic alpha channel selection.\n"
        "  alpha_type: integer = -1, Where to take the alpha from.\n"
        "  vertices: vector, unlimited list\n"
        "  origFaces: integer, unlimited list\n"
        "  faces: integer, unlimited list\n"
        "  origFacesDegree: integer, unlimited list\n"
        "  color: output acolor texture, The final texture color\n";
    EXPECT_EQ(descdumpListing("TexPtex"), expected);
}

TEST(TexPtex, GridHitsReturnTheFacesTexels) {
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    PtexScene s;
    s.file(ptextest::sharedPtexPath("grid-quads-rgb-uint8.ptx"));
    s.mesh(gridMesh());
    s.begin();
    // Face 0 is 8x8, face 1 4x8, face 2 constant (texel (3, 5)), face 3 16x4; each quad's
    // corner 0 is its (u, v) origin.
    struct Case {
        int triangle;
        float x, y;
        int face, tx, ty;
    } cases[] = {
        {0, 0.70f, 0.20f, 0, 5, 1}, {1, 0.10f, 0.90f, 0, 0, 7}, {2, 1.30f, 0.10f, 1, 1, 0},
        {3, 1.60f, 0.95f, 1, 2, 7}, {4, 0.50f, 1.25f, 2, 3, 5}, {7, 1.97f, 1.70f, 3, 15, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.triangle);
        const AColor got = s.hit(c.triangle, c.x, c.y);
        const float r = texel(c.face, c.tx, c.ty, 0, U8), g = texel(c.face, c.tx, c.ty, 1, U8),
                    b = texel(c.face, c.tx, c.ty, 2, U8);
        expectColor(got, r, g, b, 0.3f * r + 0.59f * g + 0.11f * b);
    }
}

TEST(TexPtex, EitherDiagonalMapsToOneFaceFollowingTheHit) {
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    for (int diagonal : {0, 1}) {
        PtexScene s;
        s.file(ptextest::sharedPtexPath("quad-pentagon-rgb-float.ptx"));
        s.mesh(quadPentagonMesh(diagonal));
        s.begin();
        for (int t : {0, 1})
            for (float x : {0.1f, 0.4f, 0.9f})
                for (float y : {0.05f, 0.6f, 0.8f}) {
                    const bool inside = diagonal == 0 ? (t == 0) == (x >= y) : (t == 0) == (x + y <= 1.0f);
                    if (!inside) continue;
                    const Texel got = decode(s.hit(t, x, y), 6);
                    EXPECT_EQ(got.face, 0);
                    EXPECT_EQ(got.x, int(4 * x));
                    EXPECT_EQ(got.y, int(4 * y));
                }
    }
}

TEST(TexPtex, PentagonHitsResolveIntoTheirCornersSubQuad) {
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    PtexScene s;
    s.file(ptextest::sharedPtexPath("quad-pentagon-rgb-float.ptx"));
    const Mesh m = quadPentagonMesh();
    s.mesh(m);
    s.begin();
    for (int c = 0; c < 5; ++c) {
        SCOPED_TRACE(c);
        const Vector q0 = m.vertices[size_t(4 + c)];
        const Vector q1 = (q0 + m.vertices[size_t(4 + (c + 1) % 5)]) * 0.5f;
        const Vector q3 = (q0 + m.vertices[size_t(4 + (c + 4) % 5)]) * 0.5f;
        // Near the corner on the side of its next edge: sub-face 1 + c at (0.2, 0.1).
        const Vector p = q0 + (q1 - q0) * 0.2f + (q3 - q0) * 0.1f;
        const Texel got = decode(s.hit(fanTriangle(m, p), p.x, p.y), 6);
        EXPECT_EQ(got.face, 1 + c);
        EXPECT_EQ(got.x, 0);
        EXPECT_EQ(got.y, 0);
        // On the side of its previous edge the same sub-face answers.
        const Vector other = q0 + (q1 - q0) * 0.05f + (q3 - q0) * 0.3f;
        EXPECT_EQ(decode(s.hit(fanTriangle(m, other), other.x, other.y), 6).face, 1 + c);
    }
}

TEST(TexPtex, ReversedVerticesFlipCornerOrderAndRotation) {
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    // Reversed, a quad's (u, v) runs along its corners the other way round: the hit at (x, y)
    // of the unit quad reads texel (y, x).
    for (int reverse : {0, 1}) {
        PtexScene s;
        s.file(ptextest::sharedPtexPath("quad-pentagon-rgb-float.ptx"));
        s.mesh(quadPentagonMesh());
        s.setInt(s.tex, "reverse_vertices", reverse);
        s.begin();
        for (auto [t, x, y] : {std::tuple<int, float, float>{0, 0.6f, 0.1f}, {1, 0.1f, 0.9f}}) {
            const Texel got = decode(s.hit(t, x, y), 6);
            EXPECT_EQ(got.face, 0);
            EXPECT_EQ(got.x, int(4 * (reverse ? y : x)));
            EXPECT_EQ(got.y, int(4 * (reverse ? x : y)));
        }
    }
}

TEST(TexPtex, FirstPtexFacesCountOneForQuadsAndOnePerCornerOtherwise) {
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    // A triangle (faces 0-2) then a quad (face 3) on the six-face file.
    Mesh m;
    m.vertices = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0),
                  Vector(2, 0, 0), Vector(3, 0, 0), Vector(3, 1, 0), Vector(2, 1, 0)};
    m.origFaces = {0, 1, 2, 3, 4, 5, 6};
    m.degrees = {3, 4};
    m.faces = {0, 1, 2, 3, 4, 5, 3, 5, 6};
    PtexScene s;
    s.file(ptextest::sharedPtexPath("quad-pentagon-rgb-float.ptx"));
    s.mesh(m);
    s.begin();
    EXPECT_EQ(decode(s.hit(1, 2.3f, 0.1f), 6).face, 3);
    EXPECT_EQ(decode(s.hit(2, 2.2f, 0.9f), 6).face, 3);
    EXPECT_EQ(decode(s.hit(0, 0.05f, 0.05f), 6).face, 0);
    EXPECT_EQ(decode(s.hit(0, 0.9f, 0.05f), 6).face, 1);
    EXPECT_EQ(decode(s.hit(0, 0.05f, 0.9f), 6).face, 2);
}

namespace {

// One hit on face 0 of a grid file at texel (2, 1) of its 8x8 (u = 0.3, v = 0.15).
AColor gridHit(const char* file, void (*configure)(PtexScene&)) {
    PtexScene s;
    s.file(ptextest::sharedPtexPath(file));
    s.mesh(gridMesh());
    if (configure) configure(s);
    s.begin();
    return s.hit(0, 0.3f, 0.15f);
}

}  // namespace

TEST(TexPtex, ChannelsMapByCountAndAlphaChannel) {
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    // Three channels, no alpha: RGB, alpha the luminance.
    AColor rgb = gridHit("grid-quads-rgb-uint8.ptx", nullptr);
    const float r = texel(0, 2, 1, 0, U8), g = texel(0, 2, 1, 1, U8), b = texel(0, 2, 1, 2, U8);
    expectColor(rgb, r, g, b, 0.3f * r + 0.59f * g + 0.11f * b);
    // Four channels, alpha channel 3: the first three, alpha still the luminance by default, the
    // alpha channel with alpha_type 1, zero with alpha_type 0.
    const float h[4] = {texel(0, 2, 1, 0, HALF), texel(0, 2, 1, 1, HALF), texel(0, 2, 1, 2, HALF),
                        texel(0, 2, 1, 3, HALF)};
    const float hl = 0.3f * h[0] + 0.59f * h[1] + 0.11f * h[2];
    expectColor(gridHit("grid-quads-rgba-half.ptx", nullptr), h[0], h[1], h[2], hl, 1e-3f);
    expectColor(gridHit("grid-quads-rgba-half.ptx", [](PtexScene& s) { s.setInt(s.tex, "alpha_type", 1); }), h[0],
                h[1], h[2], h[3], 1e-3f);
    expectColor(gridHit("grid-quads-rgba-half.ptx", [](PtexScene& s) { s.setInt(s.tex, "alpha_type", 0); }), h[0],
                h[1], h[2], 0.0f, 1e-3f);
    // Two channels, alpha channel 1: grey from channel 0; alpha_type 1 takes channel 1.
    const float c0 = texel(0, 2, 1, 0, U16), c1 = texel(0, 2, 1, 1, U16);
    expectColor(gridHit("grid-quads-2ch-uint16.ptx", nullptr), c0, c0, c0, c0);
    expectColor(gridHit("grid-quads-2ch-uint16.ptx", [](PtexScene& s) { s.setInt(s.tex, "alpha_type", 1); }), c0, c0,
                c0, c1);
    // Explicit channels: indices pick channels, a negative one leaves 1; alpha from a_channel
    // without auto_alpha.
    auto explicitPick = [](PtexScene& s) {
        s.setInt(s.tex, "auto_color", 0);
        s.setInt(s.tex, "r_channel", 2);
        s.setInt(s.tex, "g_channel", -1);
        s.setInt(s.tex, "b_channel", 0);
        s.setInt(s.tex, "alpha_type", 1);
        s.setInt(s.tex, "auto_alpha", 0);
        s.setInt(s.tex, "a_channel", 1);
    };
    expectColor(gridHit("grid-quads-rgb-uint8.ptx", explicitPick), b, 1.0f, r, g);
}

TEST(TexPtex, OneChannelTriangleFileGivesGrey) {
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    // Two triangles of the unit square; Ptex face i is render triangle i.
    Mesh m;
    m.vertices = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 0)};
    m.origFaces = {0, 1, 2, 3, 2, 1};
    m.degrees = {3, 3};
    m.faces = m.origFaces;
    PtexScene s;
    s.file(ptextest::sharedPtexPath("square-triangles-1ch-float.ptx"));
    s.mesh(m);
    s.begin();
    // (u, v) = (0.3, 0.15) on face 0: texel (2, 1) of its 8x8, the lower triangle of the cell.
    const float v = texel(0, 2, 1, 0, F32);
    expectColor(s.hit(0, 0.3f, 0.15f), v, v, v, v);
    // Render triangle 1 runs from corner (1, 1): the hit (0.67, 0.78) is (0.33, 0.22) on face 1,
    // the upper triangle of cell (2, 1), stored mirrored at (6, 5).
    const float w = texel(1, 6, 5, 0, F32);
    expectColor(s.hit(1, 0.67f, 0.78f), w, w, w, w);
}

TEST(TexPtex, FilteredLookupUsesTheProjectedDifferentials) {
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    // Quad face 0 of the six-face file, split so that its frame is the quad's own; the footprint
    // from dPdx = (0.3, 0.1, 0.5) and dPdy = (-0.1, 0.25, -0.7), projected onto z = 0, is the
    // reference table's (0.3, 0.1), (-0.1, 0.25) row for the bilinear filter.
    PtexScene s;
    s.file(ptextest::sharedPtexPath("quad-pentagon-rgb-float.ptx"));
    s.mesh(quadPentagonMesh(1));
    s.setInt(s.tex, "filter_type", 1);
    s.begin();
    QuilContext rc = s.hitContext(0, 0.1f, 0.2f);
    rc.dPdx = Vector(0.3f, 0.1f, 0.5f);
    rc.dPdy = Vector(-0.1f, 0.25f, -0.7f);
    const AColor got = colorOf(s.tex)->getTexColor(rc);
    std::ifstream table(ptextest::sharedPtexPath("reference-eval.tsv"));
    std::string line;
    std::vector<float> want;
    while (std::getline(table, line))
        if (line.rfind("quad-pentagon-rgb-float.ptx\t1\t0\t0\t0\t0.100000001\t0.200000003\t0.300000012\t0.100000001\t-0.100000001\t0.25\t1\t0\t", 0) == 0) {
            std::stringstream values(line.substr(line.rfind('\t') + 1));
            for (std::string item; std::getline(values, item, ',');) want.push_back(std::stof(item));
        }
    ASSERT_EQ(want.size(), 3u);
    expectColor(got, want[0], want[1], want[2], 0.3f * want[0] + 0.59f * want[1] + 0.11f * want[2], 1e-5f);
}

TEST(TexPtex, NoUsableFileShadesOpaqueWhite) {
    struct Case {
        const char* what;
        std::string file;
        int filterType;
    } cases[] = {
        {"no file", "", 0},
        {"missing file", "/nonexistent/none.ptx", 0},
        {"not a Ptex file", ptextest::sharedPtexPath("FORMAT.md"), 0},
        {"unknown filter", ptextest::sharedPtexPath("grid-quads-rgb-uint8.ptx"), 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtexScene s;
        if (!c.file.empty()) s.file(c.file);
        s.setInt(s.tex, "filter_type", c.filterType);
        s.mesh(gridMesh());
        s.begin();
        expectWhite(s.hit(0, 0.3f, 0.15f));
    }
}

TEST(TexPtex, TriangleOutsideTheMeshIsWhiteAndNotCached) {
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    PtexScene s;
    s.file(ptextest::sharedPtexPath("grid-quads-rgb-uint8.ptx"));
    s.mesh(gridMesh());
    s.begin();
    QuilContext rc = s.hitContext(0, 0.3f, 0.15f);
    const AColor inside = colorOf(s.tex)->getTexColor(rc);
    // A cached point answers from the cache; a no-cache ray looks up again.
    QuilContext again = rc;
    again.faceIndex = 6;  // another face, same stamp
    expectColor(colorOf(s.tex)->getTexColor(again), inside.color.r, inside.color.g, inside.color.b, inside.alpha);
    again.rayFlags = QuilContext::RAY_NO_CACHE;
    EXPECT_NE(colorOf(s.tex)->getTexColor(again).color.r, inside.color.r);
    for (int outside : {-1, 8}) {
        QuilContext other = s.hitContext(0, 0.3f, 0.15f);
        other.faceIndex = outside;
        expectWhite(colorOf(s.tex)->getTexColor(other));
        other.faceIndex = 0;  // same shading point: nothing was cached for it
        expectColor(colorOf(s.tex)->getTexColor(other), inside.color.r, inside.color.g, inside.color.b, inside.alpha);
    }
}

TEST(TexPtex, InconsistentListsLeaveTheTextureWhite) {
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    struct Case {
        const char* what;
        void (*damage)(Mesh&);
    } cases[] = {
        {"degrees do not sum to the index count", [](Mesh& m) { m.degrees[3] = 5; }},
        {"a face of two vertices", [](Mesh& m) {
             m.degrees = {4, 4, 4, 2, 2};
         }},
        {"vertex index out of range", [](Mesh& m) { m.origFaces[5] = 9; }},
        {"negative vertex index", [](Mesh& m) { m.origFaces[0] = -1; }},
        {"render triangle index out of range", [](Mesh& m) { m.faces[4] = 42; }},
        {"faces not three per render triangle", [](Mesh& m) { m.faces.pop_back(); }},
        {"more Ptex faces than the file has", [](Mesh& m) {
             m.origFaces.insert(m.origFaces.end(), {0, 1, 2});
             m.degrees.push_back(3);
             m.faces.insert(m.faces.end(), {0, 1, 2});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m = gridMesh();
        c.damage(m);
        PtexScene s;
        s.file(ptextest::sharedPtexPath("grid-quads-rgb-uint8.ptx"));
        s.mesh(m);
        s.begin();
        expectWhite(s.hit(0, 0.3f, 0.15f));
    }
}

TEST(TexPtex, ChannelIndicesBeyondTheFileFallBackPerChannel) {
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    // Only the component whose index lies beyond the file's channels stays 1; an alpha index
    // beyond them gives the luminance.
    const float r = texel(0, 2, 1, 0, U8), g = texel(0, 2, 1, 1, U8);
    expectColor(gridHit("grid-quads-rgb-uint8.ptx",
                        [](PtexScene& s) {
                            s.setInt(s.tex, "auto_color", 0);
                            s.setInt(s.tex, "b_channel", 3);
                        }),
                r, g, 1.0f, 0.3f * r + 0.59f * g + 0.11f);
    const float b = texel(0, 2, 1, 2, U8);
    expectColor(gridHit("grid-quads-rgb-uint8.ptx",
                        [](PtexScene& s) {
                            s.setInt(s.tex, "alpha_type", 1);
                            s.setInt(s.tex, "auto_alpha", 0);
                            s.setInt(s.tex, "a_channel", 7);
                        }),
                r, g, b, 0.3f * r + 0.59f * g + 0.11f * b);
}

TEST(TexPtex, QuadWithoutAFrameIsWhiteAndNotCached) {
    PTEX_SKIP_WITHOUT_SHARED_FILES();
    struct Case {
        const char* what;
        std::vector<Vector> vertices;
        std::vector<int> origFaces;
    } cases[] = {
        // The triangle holds all four corner indices (one repeated): no missing corner.
        {"repeated index", {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)}, {0, 1, 2, 0}},
        // All corners on one line: no coordinate plane solves the frame.
        {"collinear corners", {Vector(0, 0, 0), Vector(1, 1, 1), Vector(2, 2, 2), Vector(3, 3, 3)}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m;
        m.vertices = c.vertices;
        m.origFaces = c.origFaces;
        m.degrees = {4};
        m.faces = {0, 1, 2, 0, 2, 3};
        PtexScene s;
        s.file(ptextest::sharedPtexPath("grid-quads-rgb-uint8.ptx"));
        s.mesh(m);
        s.begin();
        QuilContext rc = s.hitContext(0, 0.5f, 0.25f);
        if (c.what[0] == 'c') rc.hitTriangleOrigin = TracePoint(0.5, 0.5, 0.5);
        expectWhite(colorOf(s.tex)->getTexColor(rc));
    }
}

namespace {

// The process's address space in bytes (unused where the sanitizers skip the limit test).
[[maybe_unused]] rlim_t addressSpace() {
    long pages = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

// Takes the heap's spare room in blocks of one MiB while the address space is limited and gives
// it back on destruction. Threads of earlier tests leave malloc arenas whose reserved room needs
// no new address space, so a limit alone would not make a large face fail.
class HeldHeapRoom {
public:
    // The list is sized first (room for 64 GiB), so that holding never grows it.
    HeldHeapRoom() {
        blocks.reserve(1 << 16);
        while (blocks.size() < blocks.capacity()) {
            void* block = std::malloc(1 << 20);
            if (!block) break;
            blocks.push_back(block);
        }
    }
    ~HeldHeapRoom() {
        for (void* block : blocks) std::free(block);
    }
    HeldHeapRoom(const HeldHeapRoom&) = delete;
    HeldHeapRoom& operator=(const HeldHeapRoom&) = delete;

private:
    std::vector<void*> blocks;
};

}  // namespace

// A face that cannot be allocated (the address space is limited while it is read) fails the
// lookup: the point shades white, and the filter's lock is free for the next thread.
TEST(TexPtex, AFaceThatCannotBeAllocatedShadesWhiteAndFreesTheLock) {
#if defined(QUIL_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than a limit can leave";
#else
    PtexScene s;
    // One face of 4096x4096 RGB: 48 MiB decoded, above any size the heap keeps spare.
    const int resLog2 = 12;
    s.file(ptextest::writeTemp("huge-face.ptx", ptextest::gridFile(1, resLog2)));
    Mesh quad;
    quad.vertices = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)};
    quad.origFaces = {0, 1, 2, 3};
    quad.degrees = {4};
    quad.faces = {0, 1, 2, 0, 2, 3};
    s.mesh(quad);
    s.begin();
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = addressSpace() + (4u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    AColor failed;
    {
        HeldHeapRoom held;
        failed = s.hit(0, 0.3f, 0.15f);
    }
    setrlimit(RLIMIT_AS, &saved);
    expectWhite(failed);

    // Another thread looks up the same face once memory allows; a lock left held would block it.
    auto done = std::make_shared<std::promise<AColor>>();
    std::future<AColor> result = done->get_future();
    std::thread([&s, done] { done->set_value(s.hit(0, 0.3f, 0.15f)); }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the lock stayed held";
    const int x = int(0.3f * (1 << resLog2)), y = int(0.15f * (1 << resLog2));
    const size_t texel = size_t(y) * (size_t(1) << resLog2) + size_t(x);
    const AColor got = result.get();
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(got.color[c], ptextest::gridTexel(0, texel * 3 + size_t(c)) / 255.0f) << c;
#endif
}
