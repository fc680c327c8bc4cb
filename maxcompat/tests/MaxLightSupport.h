// Shared pieces of the quil_TexMax light tests: a light of the library made through the
// stand-in core's host, probes for its light filter, shadow rays, UVW projection and photons.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lights/point/tests/PointLightTestSupport.h"
#include "qutils/LightSampler.h"
#include "qutils/QuilContext.h"
#include "qutils/TextureInterfaces.h"

namespace maxlighttest {

using namespace QUtils;
using pointlighttest::LoadedLight;

typedef std::vector<std::pair<const char*, ParamItem>> Params;

inline ParamItem f(float v) { return ParamItem::fromFloat(v); }
inline ParamItem i(int v) { return ParamItem::fromInt(v); }
inline ParamItem on() { return ParamItem::fromBool(true); }

// A light of quil_TexMax at the origin looking down -Z unless placed otherwise.
struct MaxLight : LoadedLight {
    explicit MaxLight(const char* name, const Params& params = {}) : LoadedLight("TexMax", name) {
        for (const auto& p : params)
            set(p.first, p.second);
    }

    // The light's factor at q: colour x filter of the light's sampler for a point facing the
    // light, white for a white light. Black when the light gives nothing there.
    Color filterAt(const TracePoint& q) {
        QuilContext sc = facing(q, Vector(0.0f, 0.0f, 1.0f));
        LightSampler* sampler = light->newLightSampler(sc);
        if (!sampler)
            return Color(-1.0f, -1.0f, -1.0f);
        LightResult result{};
        lighttest::RecordingBrdf brdf;
        const int lit = sampler->eval(sc, brdf, result, 0);
        light->deleteLightSampler(sc, sampler);
        return lit ? result.unshadowed : Color();
    }
    float factorAt(const TracePoint& q) { return filterAt(q).r; }

    // The shadow rays the light traces from q (normal toward +z), one per soft-shadow sample.
    std::vector<QuilContext> shadowRays(const TracePoint& q, const Vector& normal = Vector(0.0f, 0.0f, 1.0f)) {
        lighttest::ScriptedOccluder occluder(Color(0.0f, 0.0f, 0.0f));
        QuilContext sc = facing(q, normal);
        sc.occluder = &occluder;
        lighttest::RecordingBrdf brdf;
        Color result;
        light->getLightAt(result, sc, brdf, 0);
        return occluder.rays;
    }

    UVWGenInterface* uvwGen() { return part<UVWGenInterface>(TextureInterfaceIDs::UVWGen); }
    Vector uvwAt(const TracePoint& q) {
        QuilContext sc = facing(q, Vector(0.0f, 0.0f, 1.0f));
        bool valid = false;
        return uvwGen()->getUVW(sc, &valid);
    }

    RTLightRecord* record() { return part<RTLightInterface>(LightInterfaceIDs::RTLight)->getRTLightData(); }
    void free(RTLightRecord* r) { part<RTLightInterface>(LightInterfaceIDs::RTLight)->freeRTLightData(r); }
};

// End point of a traced shadow ray.
inline TracePoint rayEnd(const QuilContext& ray) { return ray.rayOrigin + ray.raySpan * float(ray.rayEnd); }

inline std::string listingOf(const char* plugin, const std::string& rows) {
    return std::string("Parameters for plugin '") + plugin + "'\n" + rows;
}

}  // namespace maxlighttest
