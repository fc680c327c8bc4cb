// quil_GeomStaticNurbs as the renderer and descdump see it: its one export, its four descriptors
// in enumeration order, their parameter listings and the interfaces they and their objects
// answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/tests/CommandOutput.h"
#include "geometry/nurbs/tests/NurbsScene.h"
#include "qutils/ShadeInterfaces.h"

using namespace nurbstest;
using quiltest::commandOutput;
using quiltest::definedDynamicSymbols;

namespace {

TEST(NurbsLibrary, ExportsGetLibDescOnlyAndEnumeratesFourDescriptors) {
    // Comparing the whole set makes an additional exported symbol fail as surely as a missing
    // getLibDesc.
    EXPECT_EQ(definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_GeomStaticNurbs.so"), std::set<std::string>{"getLibDesc"});
    NurbsScene scene(true);
    ASSERT_NE(scene.library, nullptr);
    EXPECT_STREQ(scene.library->getLibName(), "GeomStaticNURBS");
    EXPECT_STREQ(scene.library->getLibDescription(), "NURBS geometry for Quil");

    // Stores name and ID in the order of the calls, so the comparison below checks the enumeration
    // order as well as the contents.
    struct Collect : EnumPluginDescCallback {
        int operator()(PluginDesc* desc) override {
            found.emplace_back(desc->getName(), desc->getPluginID());
            // All four descriptors are expected after this answer, so 1 has to let the enumeration
            // go on.
            return 1;
        }
        std::vector<std::pair<std::string, uint64_t>> found;
    } collect;
    // Without a callback the call still returns the number of descriptors.
    EXPECT_EQ(scene.library->enumPluginDescs(nullptr), 4);
    EXPECT_EQ(scene.library->enumPluginDescs(&collect), 4);
    const std::vector<std::pair<std::string, uint64_t>> expected = {{"TrimmingRegion", 2005022103},
                                                                    {"TrimmingRegionsComplex", 2009093001},
                                                                    {"NURBSCurve", 2005022101},
                                                                    {"GeomStaticNURBS", 2005020101}};
    EXPECT_EQ(collect.found, expected);
}

TEST(NurbsLibrary, DescdumpListsEveryParameter) {
    // The variable is removed from the child's environment, so a value set on the machine that
    // runs the test cannot influence the listing.
    const std::string dump =
        std::string("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir ") + QUIL_PLUGIN_DIR + " ";
    // Standard error is dropped and standard output is compared to the letter. A change to a
    // parameter's order, type, default or description therefore needs the same change here.
    EXPECT_EQ(commandOutput(dump + "GeomStaticNURBS 2>/dev/null"),
              "Parameters for plugin 'GeomStaticNURBS'\n"
              "  cvs: vector, unlimited list, List of lists with the CVs of the NURBS.\n"
              "  weights: float, unlimited list, List of lists with the weights for the NURBS's CVs.\n"
              "  trims: plugin, unlimited list, List of TrimmingRegion objects. The orientation is used to determine "
              "whether the trim will generate geometry inside of it or outside of it\n"
              "  listTrimCurves: plugin, unlimited list, List of NURBSCurve objects - the trimming curves\n"
              "  trimsComplex: plugin, A single plug-in containing all the trim information.\n"
              "  uKnots: float, unlimited list, U direction knot values\n"
              "  vKnots: float, unlimited list, V direction knot values\n"
              "  maxSubdivDepth: integer = 5\n"
              "  flatnessCoef: float = 0.01\n"
              "  regularSubdiv: bool = false\n"
              "  regularUSteps: integer = 20\n"
              "  regularVSteps: integer = 20\n"
              "  uDirectionType: integer = 0\n"
              "  vDirectionType: integer = 0\n"
              "  uDegree: integer = 3\n"
              "  vDegree: integer = 3\n"
              "  flipNormals: bool = false\n"
              "  generateStatic: bool = false\n"
              "  primary_visibility: bool = true\n");
    EXPECT_EQ(commandOutput(dump + "NURBSCurve 2>/dev/null"),
              "Parameters for plugin 'NURBSCurve'\n"
              "  degree: integer = 3, Degree of the curve\n"
              "  cvs: vector, unlimited list, The control vertices of the curve\n"
              "  knotVector: float, unlimited list, The knots vector for the curve\n"
              "  boundary: bool, unlimited list, Mark curve as island or hole\n");
    EXPECT_EQ(commandOutput(dump + "TrimmingRegion 2>/dev/null"),
              "Parameters for plugin 'TrimmingRegion'\n"
              "  innerCurves: plugin, unlimited list, List of NURBSCurve objects - the inner curves for the "
              "trimming region\n"
              "  outerCurve: plugin, A NURBSCurve object - the outer curve for the trimming region\n");
    EXPECT_EQ(commandOutput(dump + "TrimmingRegionsComplex 2>/dev/null"),
              "Parameters for plugin 'TrimmingRegionsComplex'\n"
              "  count: integer, unlimited list, List containing information about the number of regions, number "
              "of boundaries within them, number of curves for a boundary, the curves' number of cvs, knots and "
              "degree\n"
              "  cvs: float, unlimited list, List containg pairs of (u, v) coordinates of control vertices for all "
              "the curves\n"
              "  knots: float, unlimited list, List containing the knot values for all the curves\n");
}

// What descdump rounds: the registered default is the float nearest 0.01, and the plug-in
// parameters ask for the interfaces the table gives.
TEST(NurbsLibrary, SurfaceDescriptionKeepsExactDefaultsAndInterfaces) {
    NurbsScene scene(true);
    QuilPluginDesc* desc = scene.host.findPluginDesc(uint64_t(2005020101));
    ASSERT_NE(desc, nullptr);
    const QuilParameterListDesc* params = desc->getParameterDesc();
    // The same 19 parameters that the descdump listing above spells out; adding one means updating
    // both tests.
    ASSERT_EQ(params->getNumParams(), 19);
    const QuilParamDesc* flatness = params->getParamDesc(params->findParam("flatnessCoef"));
    uint32_t bits;
    // Copying the bytes compares the exact bit pattern, so a neighbouring float that also prints
    // as 0.01 would fail. The pattern has exponent field 120 and fraction 0.28, which is 1.28 *
    // 2^-7 = 0.01.
    std::memcpy(&bits, &flatness->floatDefault, sizeof bits);
    EXPECT_EQ(bits, 0x3C23D70Au);
    // This is the ID that, among the four descriptors, TrimmingRegionsComplex alone answers in the
    // next test. The trims list, by contrast, names no interface and holds 0.
    EXPECT_EQ(params->getParamDesc(params->findParam("trimsComplex"))->pluginInterface, 0x77C0538Au);
    EXPECT_EQ(params->getParamDesc(params->findParam("trims"))->pluginInterface, 0u);
}

TEST(NurbsLibrary, DescriptorsAnswerTheirInterfaceIDs) {
    NurbsScene scene(true);
    struct Row {
        InterfaceID id;
        // Expected answers, 1 for supported and 0 for not, one column per descriptor.
        int surface, curve, region, complex;
    };
    // The last three rows repeat supported IDs with bit 32 set. An ID cut to 32 bits on the way
    // would turn 0x177770003 back into 0x77770003 and be answered with 1, so the comparison has to
    // use the full width.
    const Row rows[] = {
        {0x77770003, 1, 1, 1, 0},
        {0x77C0538A, 0, 0, 0, 1},
        {0x7776FFFF, 1, 1, 1, 1},
        {0x778235A2, 0, 0, 0, 0},  // what the curve object answers is not listed
        {0x100000000ull | 0x77770003, 0, 0, 0, 0},
        {0x100000000ull | 0x7776FFFF, 0, 0, 0, 0},
        {0x100000000ull | 0x77C0538A, 0, 0, 0, 0},
    };
    // The order must match the columns of Row as they are copied into expected: surface, curve,
    // region, complex. A swap here would check descriptors against each other's answers.
    const uint64_t ids[] = {2005020101, 2005022101, 2005022103, 2009093001};
    for (const Row& row : rows) {
        const int expected[] = {row.surface, row.curve, row.region, row.complex};
        for (int k = 0; k < 4; ++k) {
            QuilPluginDesc* desc = scene.host.findPluginDesc(ids[k]);
            ASSERT_NE(desc, nullptr);
            EXPECT_EQ(desc->supportsInterface(row.id), expected[k]) << desc->getName() << " " << std::hex << row.id;
        }
    }
}

TEST(NurbsLibrary, TrimmingObjectsAnswerTheirOwnInterfaces) {
    NurbsScene scene(true);
    struct Row {
        const char* type;
        // The ID specific to the type; for the curve and the region it differs from what their
        // descriptors list.
        InterfaceID own;
        const char* name;
        bool isPluginPart;  // the answer is the plug-in interface (also answered for 0x7776FFFF)
    };
    const Row rows[] = {{"NURBSCurve", 0x778235A2, "EXT_QUIL_PLUGIN", true},
                        {"TrimmingRegion", 0x7785146A, "EXT_QUIL_PLUGIN", true},
                        {"TrimmingRegionsComplex", 0x77C0538A, "NURBS_TRIMS_COMPLEX_INTERFACE", false}};
    for (const Row& row : rows) {
        Plugin* object = scene.create(row.type);
        ASSERT_NE(object, nullptr);
        PluginInterface* own = object->getInterface(row.own);
        ASSERT_NE(own, nullptr) << row.type;
        EXPECT_STREQ(own->getInterfaceName(), row.name);
        EXPECT_EQ(own->getInterfaceID(), row.own);
        // The interface has to lead back to the very object it was asked from.
        EXPECT_EQ(own->getPlugin(), object);
        PluginInterface* pluginPart = object->getInterface(0x7776FFFF);
        // For the curve and the region both requests return one pointer, so the general request
        // yields an interface that reports the specific ID. The complex object has two separate
        // interfaces, each reporting the ID it was asked for.
        EXPECT_EQ(pluginPart == own, row.isPluginPart) << row.type;
        EXPECT_EQ(pluginPart->getInterfaceID(), row.isPluginPart ? row.own : 0x7776FFFF);
        EXPECT_EQ(object->getInterface(0x100000000ull | row.own), nullptr);
        // The descriptors of the curve and the region answer this ID with 1, yet their objects
        // return null: the descriptor's answer does not promise an interface on the object.
        EXPECT_EQ(object->getInterface(0x77770003), nullptr);
    }
    // Checked apart from the table because the surface is the one type here whose object does
    // answer 0x77770003.
    Plugin* surface = scene.create("GeomStaticNURBS");
    PluginInterface* source = surface->getInterface(0x77770003);
    ASSERT_NE(source, nullptr);
    EXPECT_STREQ(source->getInterfaceName(), "EXT_STATIC_GEOM_SOURCE");
    EXPECT_STREQ(surface->getInterface(0x7776FFFF)->getInterfaceName(), "EXT_QUIL_PLUGIN");
    EXPECT_EQ(surface->getInterface(0x100000000ull | 0x77770003), nullptr);
}

}  // namespace

namespace {

// The built library as the renderer drives it: a bicubic patch compiled through the source's
// interface into partitions that the core expands at the first ray, which it then shades.
TEST(NurbsLibrary, RendersAPatchThroughTheCore) {
    NurbsScene scene(true);
    Plugin* surface = scene.create("GeomStaticNURBS");
    // The control points lie on z = x * y: i = 1, j = 2 gives (1/3, 2/3, 2/9). With equal weights
    // the patch is the surface (u, v, uv), so the hit point and normal can be worked out by hand.
    std::vector<std::vector<Vector>> rows(4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) rows[i].push_back(Vector(i / 3.0f, j / 3.0f, i * j / 9.0f));
    scene.set(surface, "cvs", grid(rows));
    scene.set(surface, "weights", weightRows(std::vector<std::vector<float>>(4, std::vector<float>(4, 1.0f))));
    StandInRenderer& renderer = scene.host.getRenderer();
    // The ray below is traced with shade context 1, so one thread would not be enough.
    renderer.setThreadCount(2);
    scene.host.renderBegin();
    scene.begin();
    // The cast is valid because the pointer was requested by the matching interface ID; casting
    // the Plugin pointer directly would bypass that lookup.
    auto* source = static_cast<StaticGeomSourceInterface*>(PluginBase::getInterface(surface, InterfaceIDs::StaticGeomSource));
    ASSERT_NE(source, nullptr);
    // The 3 is expected back from getNodeValue(0) after the hit. It differs from the neighbouring
    // 4 and 1, so mixed-up arguments would show.
    QuilStaticGeometry* instance = source->newInstance(nullptr, nullptr, 3, nullptr, nullptr, TraceTransform(1), 4,
                                                       nullptr, 1);
    ASSERT_NE(instance, nullptr);
    const TraceTransform transform(1);
    const double time = 0.0;
    // One transform and one time are passed by address as arrays of length 1, matching the count
    // in the last argument.
    instance->compileGeometry(&renderer, &transform, &time, 1);
    EXPECT_GT(renderer.collector.primitiveCount(), 1);
    // Compiling only registers the partitions. Nothing may be expanded until a ray asks for it,
    // which the check after the intersection confirms.
    EXPECT_EQ(renderer.collector.generations, 0);

    QuilContext& rc = *renderer.getShadeContext(1);
    // The ray goes straight down from z = 3 at x = 0.4, y = 0.8. It should meet the patch at z =
    // 0.4 * 0.8 = 0.32, a distance of 2.68 and well inside the range 0 to 10.
    rc.rayOrigin = TracePoint(0.4, 0.8, 3.0);
    rc.raySpan = Vector(0.0f, 0.0f, -1.0f);
    rc.rayStart = 0.0;
    rc.rayEnd = 10.0;
    IntersectionData record;
    // Asserted because the checks below read the record that a successful hit fills in.
    ASSERT_EQ(renderer.intersect(rc, record), 1);
    EXPECT_GE(renderer.collector.generations, 1);
    EXPECT_NEAR(record.point.z, 0.32, 5e-2);  // on a triangle below the surface
    // The normal of (u, v, uv) at the hit: (−v, −u, 1) normalised.
    const float length = std::sqrt(0.8f * 0.8f + 0.4f * 0.4f + 1.0f);
    // With u = 0.4 and v = 0.8 the length is sqrt(1.8), about 1.342, so the expected normal is
    // roughly (-0.596, -0.298, 0.745).
    EXPECT_NEAR(record.normal.x, -0.8f / length, 2e-2f);
    EXPECT_NEAR(record.normal.y, -0.4f / length, 2e-2f);
    EXPECT_NEAR(record.normal.z, 1.0f / length, 2e-2f);
    auto* shade = static_cast<DefaultQuilShadeData*>(PluginBase::getInterface(record.shadeData, ShadeIDs::DefaultShadeData));
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->getNodeValue(0), 3);

    // The order matters: the collector lets go of its contents while the instance still exists,
    // the instance is cleared before its source deletes it, and the frame ends before the render,
    // mirroring renderBegin() and begin() above.
    renderer.collector.freeAll();
    instance->clearGeometry(&renderer);
    source->deleteInstance(instance);
    renderer.collector.reset();
    scene.end();
    scene.host.renderEnd();
}

}  // namespace
