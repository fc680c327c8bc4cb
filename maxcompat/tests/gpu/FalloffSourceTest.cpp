// The OpenCL text of "TexFalloff": golden texts for every falloff type and direction type (fixed
// instance numbers), the declines, and a syntax check of every text against the core's kernel
// library with the machine's clang.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maxcompat/tests/PatternScene.h"
#include "maxcompat/tests/gpu/KernelCompile.h"

using namespace QUtils;

namespace {

// The falloff text of each direction type and each type, as the emitted kernel spells them.
std::string directionLine(int direction) {
    // Directions 3 to 6 and 10 add no line, so dir keeps the zero vector that falloffText declares
    // first.
    switch (direction) {
        case 0: return "dir = -rayState->rayViewDir;\n";
        case 1: return "dir = normalize( rayState->dDdx );\n";
        case 2: return "dir = normalize( rayState->dDdy );\n";
        case 7: return "dir = (float4)(1.0f, 0.0f, 0.0f, 0.0f);\n";
        case 8: return "dir = (float4)(0.0f, 1.0f, 0.0f, 0.0f);\n";
        case 9: return "dir = (float4)(0.0f, 0.0f, 1.0f, 0.0f);\n";
        default: return "";
    }
}

// Types 3 and 5 add nothing and leave res at 0. The numbers in cases 2 and 4 are the plug-in's
// defaults, as TextScene never sets them.
std::string typeLines(int type) {
    switch (type) {
        case 0: return "res=0.5f-0.5f*dot(dir,rayState->rayHitNormal);\n";
        case 1: return "res=1.0f-fabs( dot(dir,rayState->rayHitNormal) );\n";
        case 2:
            return "float fresnel_ior = 1.600000f;\n"
                   "if( dot(dir,rayState->rayHitNormal) < 0.0f ) { dir=-dir; }\nint internal=false;\n"
                   "float4 refractDir=getRefractDir( -dir, rayState->rayHitNormal, fresnel_ior, &internal );\n"
                   "res = getFresnelCoeff(-dir, rayState->rayHitNormal, refractDir, fresnel_ior, fresnel_ior);\n";
        case 4:
            // These two literals have no f suffix, unlike the index of refraction above. The
            // comparison is by exact string, so the difference matters. With these defaults a
            // distance of 25 gives (25 - 100) / (0 - 100) = 0.75.
            return "float nearDist = 0.000000;\nfloat farDist = 100.000000;\n"
                   "float4 camPos = (float4)( renderData->camPos[0], renderData->camPos[1], renderData->camPos[2], "
                   "0.0f );\nres = length( rayState->rayHitPoint - camPos );\nres=(res-farDist)/(nearDist-farDist);\n";
        default: return "";
    }
}

// The order is fixed by use: the type's lines read dir and assign res, so both must be declared
// before them.
std::string falloffText(int type, int direction) {
    return "float4 dir = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n" + directionLine(direction) + "float res=0.0f;\n" +
           typeLines(type);
}

// The flags are the two operands as the text prints them: the first is 0 for the distance type,
// the second 0 when extrapolating. The blend is left unclamped only for "0 || 0".
std::string blendText(const char* flags) {
    return std::string("float blend = res;\nint doClamp = (") + flags +
           ");\nif (doClamp) blend=clamp(blend, 0.0f, 1.0f);\n";
}

// The suffix _12 is the instance id that TextScene sets. Connected inputs overwrite the black and
// white defaults, and a blend within 1e-6 of either end takes that colour unmixed.
std::string colorText(int type, int direction, const char* flags, bool connected) {
    return "{\n" + falloffText(type, direction) + "float4 resAColor;\n" + blendText(flags) +
           "float4 color1_12 = (float4)(0.0f, 0.0f, 0.0f, 1.0f), color2_12 = (float4)(1.0f, 1.0f, 1.0f, 1.0f);\n" +
           (connected ? " {\ncolor1_12 = fixtureColor(color, OCL);\n}\n {\ncolor2_12 = fixtureColor(color, OCL);\n}\n"
                      : "") +
           "if( fabs(blend)<1e-6f ) {\n\tresAColor = color1_12; }\nelse if( fabs(blend-1.0f)<1e-6f ) {\n"
           "\tresAColor = color2_12; }\nelse {\n\tresAColor = color1_12*(1.0f-blend)+color2_12*blend; }\n"
           "r = resAColor;\n}\n";
}

// Two details differ from colorText and must stay so: the blend lines follow the sub-textures
// instead of preceding them, and an unconnected input leaves an empty pair of braces where the
// colour text has nothing. The fallback is the hit normal.
std::string bumpText(int type, int direction, const char* flags, bool connected) {
    return "{\n" + falloffText(type, direction) +
           "float4 bumpvec_12 = rayState->rayHitNormal;\nfloat4 bumpvec1_12 = rayState->rayHitNormal;\n"
           "float4 bumpvec2_12 = rayState->rayHitNormal;\n" +
           (connected ? "{\nbumpvec1_12 = fixtureColor(bumpVector, OCL);\n}\n{\nbumpvec2_12 = fixtureColor(bumpVector, "
                        "OCL);\n}\n"
                      : "{\n}\n{\n}\n") +
           blendText(flags) +
           "if( fabs(blend)<1e-6f ) {\n\tbumpvec_12 = bumpvec1_12; }\nelse if( fabs(blend-1.0f)<1e-6f ) {\n"
           "\tbumpvec_12 = bumpvec2_12; }\nelse {\n\tbumpvec_12 = bumpvec1_12*(1.0f-blend)+bumpvec2_12*blend; }\n"
           "r = bumpvec_12;\n}\n";
}

struct TextScene {
    PatternScene scene;
    std::vector<Plugin*> plugins;  // type t, direction d at index 11 t + d (types 0-5, directions 0-10)
    Plugin* bare;
    Plugin* extrapolated;

    TextScene() {
        // The ranges include types 3 and 5 and directions 3 to 6 and 10, which have no line of
        // their own, so the fallback texts are checked too. The nesting order must agree with
        // at(): type 4 with direction 7 is index 51.
        for (int type = 0; type <= 5; ++type)
            for (int direction = 0; direction <= 10; ++direction) {
                Plugin* p = scene.create("TexFalloff");
                scene.setInt(p, "type", type);
                scene.setInt(p, "direction_type", direction);
                scene.connect(p, "color1", scene.colorInput({0.2f, 0.4f, 0.6f, 1}));
                scene.connect(p, "color2", scene.colorInput({0.9f, 0.7f, 0.5f, 1}));
                // Sharing one id is harmless because every text is a braced block, so its suffixed
                // names stay local even when the texts are compiled together.
                p->setInstanceID(12);
                plugins.push_back(p);
            }
        bare = scene.create("TexFalloff");
        bare->setInstanceID(12);
        extrapolated = scene.create("TexFalloff");
        scene.setInt(extrapolated, "type", 4);
        scene.setInt(extrapolated, "dist_extrapolate", 1);
        extrapolated->setInstanceID(12);
        scene.begin();
    }
    Plugin* at(int type, int direction) { return plugins[size_t(11 * type + direction)]; }
};

TEST(TexFalloffSource, GoldenTextsForEveryTypeAndDirection) {
    TextScene s;
    for (int type = 0; type <= 5; ++type)
        for (int direction = 0; direction <= 10; ++direction) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", direction " << direction);
            // No plug-in in this table extrapolates, so the second operand is always 1.
            const char* flags = type == 4 ? "0 || 1" : "1 || 1";
            GPUText color = gpuText(s.at(type, direction), "color", "r", "OCL");
            EXPECT_EQ(color.result, 1);
            EXPECT_EQ(color.text, colorText(type, direction, flags, true));
            GPUText bump = gpuText(s.at(type, direction), "bumpVector", "r", "OCL");
            EXPECT_EQ(bump.result, 1);
            EXPECT_EQ(bump.text, bumpText(type, direction, flags, true));
        }
    // Nothing but the id is set on the bare plug-in, so this also pins the defaults: type 0,
    // direction 0, clamped.
    EXPECT_EQ(gpuText(s.bare, "color", "r", "OCL").text, colorText(0, 0, "1 || 1", false));
    EXPECT_EQ(gpuText(s.bare, "bumpVector", "r", "OCL").text, bumpText(0, 0, "1 || 1", false));
    EXPECT_EQ(gpuText(s.extrapolated, "color", "r", "OCL").text, colorText(4, 0, "0 || 0", false));
    for (const char* output : {"color", "bumpVector", "normalVector"}) {
        // A request is declined, with no text written, when the result name is null or the
        // language is not "OCL".
        const GPUText declined[] = {gpuText(s.bare, output, nullptr, "OCL"),
                                    gpuText(s.bare, output, "r", "MaterialDescriptor")};
        for (const GPUText& d : declined) {
            EXPECT_EQ(d.result, 0) << output;
            EXPECT_EQ(d.text, "") << output;
        }
    }
    // The name and language are valid here, so it is the output itself that is declined.
    EXPECT_EQ(gpuText(s.bare, "normalVector", "r", "OCL").result, 0);
}

TEST(TexFalloffSource, TextsCompileAgainstTheKernelLibrary) {
    TextScene s;
    std::vector<std::string> statements;
    // Works on a copy, since at() depends on the layout of the scene's own list.
    std::vector<Plugin*> all = s.plugins;
    all.push_back(s.bare);
    all.push_back(s.extrapolated);
    // The 68 plug-ins with two outputs each give 136 statements, checked in one go.
    for (Plugin* p : all)
        for (const char* output : {"color", "bumpVector"}) statements.push_back(gpuText(p, output, "r", "OCL").text);
    expectCompiles(statements, ShaderSource(), "r");
}

}  // namespace
