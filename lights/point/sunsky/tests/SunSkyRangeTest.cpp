// The sun and the sky over the range of values a scene may give them: every float parameter at
// 0, +-1e-6, +-1, +-1e6 and 65536, every integer at +-65536, the sun at the zenith, on the
// horizon and below it, and a few of those values together; every answer (light samples, the
// core's light sampler, photons, the GPU record, sky colours, their bounds, the OpenCL text and
// table) is finite.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/light/LightInterfaces.h"
#include "lights/point/tests/PointLightTestSupport.h"
#include "qutils/LightSampler.h"
#include "qutils/QuilRenderer.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"
#include "qutils/SceneHost.h"
#include "qutils/ShaderSource.h"
#include "qutils/TextureInterfaces.h"

namespace {

using namespace QUtils;

// The answers that were not finite, by name.
struct Answers {
    void check(const std::string& what, float v) {
        if (!std::isfinite(v))
            bad.push_back(what + " " + std::to_string(v));
    }
    void check(const std::string& what, const Color& c) {
        if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b))
            bad.push_back(what + " (" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
                          ")");
    }
    void check(const std::string& what, const Vector& v) { check(what, Color(v.x, v.y, v.z)); }
    void checkText(const std::string& what, const std::string& text) {
        if (text.find("inf") != std::string::npos || text.find("nan") != std::string::npos)
            bad.push_back(what + " prints a number that is not finite");
    }
    std::vector<std::string> bad;
};

// A BRDF that passes the shaded light through and notes what the light hands it.
class CheckingBrdf : public BRDFSampler {
public:
    explicit CheckingBrdf(Answers& answers) : answers(answers) {}
    Color eval(const QuilContext&, const Vector& dir, Color& shaded, Color& unshadowed, float probLight,
               int) override {
        if (!noted) {
            const size_t before = answers.bad.size();
            answers.check("light sample direction", dir);
            answers.check("light sample", shaded);
            answers.check("unshadowed light sample", unshadowed);
            answers.check("light sample density", probLight);
            noted = answers.bad.size() != before;
        }
        return shaded;
    }
    void multiplyLight(float) override {}

private:
    Answers& answers;
    bool noted = false;
};

struct SunDirection {
    const char* name;
    Vector dir;
};
const SunDirection sunDirections[] = {
    {"zenith", Vector(0.0f, 0.0f, 1.0f)},
    {"45 degrees", Vector(0.0f, 0.70710677f, 0.70710677f)},
    {"just above the horizon", Vector(0.99999857f, 0.0f, 0.0017f)},
    {"horizon", Vector(1.0f, 0.0f, 0.0f)},
    {"below", Vector(0.0f, 0.6f, -0.8f)},
    {"nadir", Vector(0.0f, 0.0f, -1.0f)},
    {"long axis", Vector(0.0f, 1e6f, 1e6f)},
    {"short axis", Vector(1e-6f, 0.0f, 1e-6f)},
    {"no axis", Vector(0.0f, 0.0f, 0.0f)},
};

Transform sunTransform(const Vector& dir) {
    return Transform(Matrix(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), dir), Vector(0.0f, 0.0f, 0.0f));
}

// The directions colours are asked along: the cube's 26 axes, edges and corners.
std::vector<Vector> probeDirections(const Vector& sun) {
    std::vector<Vector> dirs;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z)
                if (x || y || z)
                    dirs.push_back(normalize(Vector(float(x), float(y), float(z))));
    if (sun.length() > 0.0f)
        dirs.push_back(normalize(sun));
    return dirs;
}

const float rangeFloats[] = {0.0f, 1e-6f, -1e-6f, 1.0f, -1.0f, 1e6f, -1e6f, 65536.0f};
const int rangeInts[] = {65536, -65536};

// One parameter's value in a case, with the label the case's failures carry.
struct Setting {
    std::string label;
    std::string name;
    ParamItem value;
};

std::vector<Setting> floatSettings(const std::vector<const char*>& names) {
    std::vector<Setting> settings;
    for (const char* name : names)
        for (float v : rangeFloats)
            settings.push_back({std::string(name) + " " + std::to_string(v), name, ParamItem::fromFloat(v)});
    return settings;
}

void addIntSettings(std::vector<Setting>& settings, const std::vector<const char*>& names) {
    for (const char* name : names)
        for (int v : rangeInts)
            settings.push_back({std::string(name) + " " + std::to_string(v), name, ParamItem::fromInt(v)});
}

void addVectorSettings(std::vector<Setting>& settings, const char* name) {
    for (float v : rangeFloats)
        settings.push_back(
            {std::string(name) + " " + std::to_string(v), name, ParamItem::fromVector(Vector(v, 0.0f, v))});
}

// The parameters of the sun's description, which the light and the sky share, with sizes past
// the one whose radius reaches the sun's distance.
std::vector<Setting> descriptionSettings() {
    std::vector<Setting> settings = floatSettings(
        {"turbidity", "ozone", "water_vapour", "intensity_multiplier", "size_multiplier", "horiz_illum"});
    addIntSettings(settings, {"sky_model"});
    addVectorSettings(settings, "up_vector");
    for (float size : {216.0f, 1000.0f, 16777216.0f})
        settings.push_back({"size_multiplier " + std::to_string(size), "size_multiplier", ParamItem::fromFloat(size)});
    return settings;
}

// The sky's answers: colours along the probe directions for camera rays (with the reflection
// probabilities of a BRDF ray and of a camera ray) and GI rays, the bounds, the OpenCL colour text
// and the table of sky colours.
void skyAnswers(Plugin* sky, SceneHost& host, const Vector& sun, Answers& answers, bool withTable) {
    auto* tex = static_cast<TextureInterface*>(PluginBase::getInterface(sky, InterfaceIDs::Texture));
    QuilContext& rc = *host.getRenderer().getShadeContext(0);
    for (const Vector& dir : probeDirections(sun)) {
        rc.rayDir = dir;
        const struct {
            const char* name;
            int flags;
            float probability;
        } rays[] = {{"camera", 0, 1e12f}, {"reflection", 0, 1.0f}, {"GI", QuilContext::RAY_GI, 1e12f}};
        for (const auto& ray : rays) {
            rc.rayFlags = ray.flags;
            rc.rayProbability = ray.probability;
            const AColor c = tex->getTexColor(rc);
            answers.check(std::string(ray.name) + " ray colour", c.color);
        }
    }
    AColor low, high;
    tex->getTexColorBounds(low, high);
    answers.check("colour bounds minimum", low.color);
    answers.check("colour bounds maximum", high.color);
    auto* gpu = static_cast<RTTexInterface*>(PluginBase::getInterface(sky, TextureInterfaceIDs::RTTex));
    ShaderSource text;
    OCLData data;
    gpu->getSource("color", "result", "OCL", text, data);
    answers.checkText("OpenCL colour", text.text());
    if (!withTable)
        return;
    ShaderSource table;
    gpu->getSource("parameters", "result", "MaterialDescriptor", table, data);
    for (float v : data.getFloats())
        if (!std::isfinite(v)) {
            answers.check("sky table", v);
            break;
        }
}

QuilContext& shadingPoint(SceneHost& host, const Vector& normal, int rayFlags) {
    QuilContext& sc = *host.getRenderer().getShadeContext(0);
    sc.hitKind = 1;
    sc.shadePoint = TracePoint(0.3, 0.2, 0.1);
    sc.shadePointF = Vector(0.3f, 0.2f, 0.1f);
    sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = normal;
    sc.rayFlags = rayFlags;
    sc.rayOrigin = TracePoint(0.3, 0.2, 2.1);
    sc.rayDir = -normal;
    return sc;
}

// The sun's answers: its light through getLightAt, and the core's light sampler at points facing
// up, toward the sun, sideways and down, for camera and GI rays; its photons; its GPU record.
void sunAnswers(Plugin* sun, SceneHost& host, const Vector& sunDir, Answers& answers) {
    auto* light = static_cast<LightInterface*>(PluginBase::getInterface(sun, LightInterfaceIDs::Light));
    const Vector normals[] = {Vector(0.0f, 0.0f, 1.0f), sunDir.length() > 0.0f ? normalize(sunDir) : Vector(0, 1, 0),
                              Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, -1.0f)};
    // The adaptive integration (up to a million samples) for a camera ray at the point facing the
    // sun.
    {
        QuilContext& sc = shadingPoint(host, normals[1], 0);
        CheckingBrdf brdf(answers);
        Color result;
        light->getLightAt(result, sc, brdf, 0);
        answers.check("getLightAt", result);
    }
    for (const Vector& normal : normals)
        for (int flags : {0, int(QuilContext::RAY_GI)}) {
            QuilContext& sc = shadingPoint(host, normal, flags);
            CheckingBrdf brdf(answers);
            LightSampler* sampler = light->newLightSampler(sc);
            if (!sampler)
                continue;
            LightResult r{};
            if (sampler->eval(sc, brdf, r, 0)) {
                answers.check("sampled light", r.shaded);
                answers.check("sampled unshadowed light", r.unshadowed);
                answers.check("sampled light weight", r.weight);
                answers.check("sampled light point", r.lightPoint);
                answers.check("sampled highlight direction", r.highlightDir);
            }
            float weight = 0.0f, pdf = 0.0f;
            sampler->getPhotonPdf(sc, &weight, &pdf);
            answers.check("photon weight", weight);
            answers.check("photon density", pdf);
            light->deleteLightSampler(sc, sampler);
        }
    const float script[] = {0.5f, 0.25f, 0.75f, 0.3f, 0.9f};
    for (int flags : {int(QuilContext::RAY_PHOTON_ORIGIN), int(QuilContext::RAY_DIFFUSE_PHOTON)}) {
        QuilContext sc;
        sc.dmcValues = script;
        sc.dmcCount = 5;
        sc.rayFlags = flags;
        light->emitPhoton(sc, 1.0f);
        answers.check("photon power", sc.photonPower);
        answers.check("photon origin", sc.rayOrigin.toVector());
        answers.check("photon direction", sc.rayDir);
        answers.check("photon emission density", sc.emissionSolidAngle);
    }
    auto* gpu = static_cast<RTLightInterface*>(PluginBase::getInterface(sun, LightInterfaceIDs::RTLight));
    RTLightRecord* record = gpu->getRTLightData();
    for (int i = 1; i < 10; ++i)
        answers.check("GPU record", pointlighttest::recordFloat(record, i));
    gpu->freeRTLightData(record);
}

std::string failures(const std::string& label, const Answers& answers) {
    std::string text;
    for (const std::string& bad : answers.bad)
        text += label + ": " + bad + "\n";
    return text;
}

// The library loaded once; each case makes its plug-ins, renders a frame and deletes them.
struct RangeHost {
    RangeHost() { host.loadLibrary(QUIL_PLUGIN_DIR "/quil_sunsky.so"); }
    // The sun at dir with the settings, and a sky linked to it; the answers of both. The scene's
    // units give the photometric scale.
    Answers sunCase(const Vector& dir, const std::vector<Setting>& settings, double photometricScale = 1.0) {
        Plugin* sun = host.createPlugin("SunLight");
        Plugin* sky = host.createPlugin("TexSky");
        host.setParam(sun, "transform", ParamItem::fromTransform(sunTransform(dir)));
        for (const Setting& setting : settings)
            host.setParam(sun, setting.name.c_str(), setting.value);
        host.setParam(sky, "sun", ParamItem::fromPlugin(sun));
        UnitsInfo units(1.0, photometricScale);
        host.getRenderer().sequence.addInterface(&units, 0);
        Answers answers;
        frame([&] {
            sunAnswers(sun, host, dir, answers);
            skyAnswers(sky, host, dir, answers, false);
        });
        host.getRenderer().sequence.removeInterface(&units);
        host.deletePlugin(sky);
        host.deletePlugin(sun);
        return answers;
    }
    // The sky of the model with the sun at dir and one setting.
    Answers skyCase(int model, const SunDirection& sunAt, const Setting& setting) {
        const Vector& dir = sunAt.dir;
        Plugin* sky = host.createPlugin("TexSky");
        host.setParam(sky, "transform", ParamItem::fromTransform(sunTransform(dir)));
        host.setParam(sky, "sky_model", ParamItem::fromInt(model));
        host.setParam(sky, setting.name.c_str(), setting.value);
        Answers answers;
        // The GPU table (10000 colours) for a sun high and low.
        const bool table = sunAt.dir == sunDirections[0].dir || sunAt.dir == sunDirections[2].dir;
        frame([&] { skyAnswers(sky, host, dir, answers, table); });
        host.deletePlugin(sky);
        return answers;
    }
    template <class F>
    void frame(F&& shade) {
        host.renderBegin();
        host.frameBegin(0.0);
        shade();
        host.frameEnd();
        host.renderEnd();
    }
    SceneHost host;
};

// The description of the sun and sky at every sun direction; the light's sampling parameters,
// which the model does not read, with the sun high, low and below.
TEST(SunSkyRange, SunLightAnswersStayFinite) {
    const std::vector<Setting> description = descriptionSettings();
    std::vector<Setting> sampling = floatSettings({"shadowBias", "photon_radius", "diffuseMult", "causticMult"});
    addIntSettings(sampling, {"shadow_subdivs", "photonSubdivs", "causticSubdivs"});
    for (float v : rangeFloats)
        sampling.push_back({"shadow_color " + std::to_string(v), "shadow_color", ParamItem::fromColor(Color(v, v, v))});
    RangeHost range;
    std::string report;
    for (const Setting& setting : description)
        for (const SunDirection& sun : sunDirections)
            report += failures(setting.label + ", sun " + sun.name, range.sunCase(sun.dir, {setting}));
    for (const Setting& setting : sampling)
        for (int sun : {0, 2, 4})
            report += failures(setting.label + ", sun " + sunDirections[sun].name,
                               range.sunCase(sunDirections[sun].dir, {setting}));
    EXPECT_EQ(report, "");
}

TEST(SunSkyRange, TexSkyAnswersStayFinite) {
    const std::vector<Setting> settings = descriptionSettings();
    RangeHost range;
    std::string report;
    for (int model : {0, 1, 2})
        for (const Setting& setting : settings)
            for (const SunDirection& sun : sunDirections)
                report += failures("sky_model " + std::to_string(model) + ", " + setting.label + ", sun " + sun.name,
                                   range.skyCase(model, sun, setting));
    EXPECT_EQ(report, "");
}

// Values of the range together, where they meet in one product: an air that brightens the light
// (ozone or turbidity below 0) near the float range's end, summed over a million samples, spread
// over the widest disc or photon disc; the sky's overflowing luminance beside the largest sun.
TEST(SunSkyRange, ExtremesTogetherStayFinite) {
    auto f = [](const char* name, float v) { return Setting{name, name, ParamItem::fromFloat(v)}; };
    auto i = [](const char* name, int v) { return Setting{name, name, ParamItem::fromInt(v)}; };
    const Vector low = sunDirections[2].dir, zenith = sunDirections[0].dir, at45 = sunDirections[1].dir;
    struct {
        const char* name;
        Vector sun;
        std::vector<Setting> settings;
        double photometricScale;
    } cases[] = {
        {"brightening air, low sun", low, {f("ozone", -17.8f)}, 1.0},
        {"brightening air, low sun, most samples", low, {f("ozone", -17.8f), i("shadow_subdivs", 1024)}, 1.0},
        {"brightening air, bright lamp", low, {f("ozone", -17.8f), f("intensity_multiplier", 1e6f)}, 1.0},
        {"turbidity -500, most samples", zenith, {f("turbidity", -500.0f), i("shadow_subdivs", 1024)}, 1.0},
        {"small bright sun, wide photon disc", zenith,
         {f("size_multiplier", 0.2f), f("intensity_multiplier", 1e6f), f("photon_radius", 1e6f),
          f("diffuseMult", 1e6f), f("causticMult", 1e6f)},
         1e6},
        {"brightening air, largest sun, wide photon disc", low,
         {f("ozone", -17.8f), f("size_multiplier", 1000.0f), f("photon_radius", 1e6f), f("diffuseMult", 1e6f),
          f("causticMult", -1e6f)},
         1.0},
        {"turbid sky, largest sun", zenith, {f("turbidity", 65536.0f), f("size_multiplier", 1000.0f)}, 1.0},
        {"turbidity 1e6, size 65536", at45, {f("turbidity", 1e6f), f("size_multiplier", 65536.0f)}, 1.0},
        {"every amount below 0", at45,
         {f("turbidity", -1e6f), f("ozone", -1e6f), f("water_vapour", -1e6f), f("intensity_multiplier", -1e6f),
          f("size_multiplier", -1e6f)},
         1e6},
    };
    RangeHost range;
    std::string report;
    for (const auto& c : cases)
        report += failures(c.name, range.sunCase(c.sun, c.settings, c.photometricScale));
    EXPECT_EQ(report, "");
}

}  // namespace
