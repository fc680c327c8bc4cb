// xsiUVWGenChannel: UVW coordinates from one map channel of the hit surface (or from another
// UVW generator), with the common transform, crop and coverage settings and the alternate
// tiling of the XSI image clips: every other repeat of the image mirrored in u and/or v. Its
// wrap is its own: coverage multiplies the coordinate (so the image repeats c times per tile)
// and mirror tiling happens only in wrap mode 0.
#include <cmath>

#include "framework/texture/UVWWrap.h"
#include "qutils/MappedSurface.h"
#include "qutils/QuilContext.h"
#include "textures/xsi/XsiDescriptors.h"

using namespace QUtils;

namespace {

bool isEven(double n) { return std::fmod(n, 2.0) == 0.0; }

float floorOf(float x) { return float(std::floor(double(x))); }

// One coordinate of the uvw origin. Wrap mode 0 tiles [-0.5, 0.5] around the integers, any
// other mode [0, 1]; alternate flips the repeats whose index is even. Clears valid outside the
// cropped or covered range and goes on.
float wrapCoordinate(float x, float coverage, int crop, int wrap, bool& valid, int wrapMode, bool alternate) {
    const bool unitCoverage = std::fabs(coverage - 1.0f) < 1e-6f;
    if (wrapMode != 0) {
        const bool outside = x < 0.0f || x > 1.0f;
        if (unitCoverage) {
            // x - floor(x) lies in [0, 1), so with alternation every tile is flipped.
            const bool flip = alternate && isEven(std::floor(double(x - floorOf(x))));
            if (crop && outside) valid = false;
            else if (wrap == 1) x = x - floorOf(x);
            return flip ? 1.0f - x : x;
        }
        const bool flip = alternate && isEven(std::floor(double((x - floorOf(x)) * coverage)));
        if (crop && outside) valid = false;
        const float y = x * coverage;
        x = y - floorOf(y);
        if (x < 0.0f || x > 1.0f) valid = false;
        return flip ? 1.0f - x : x;
    }
    const bool flip = alternate && isEven(std::floor(double(x)));
    if (crop && (x < -0.5f || x > 0.5f)) valid = false;
    if (unitCoverage) {
        if (wrap != 0) {
            const float y = x + 0.5f;
            x = y - floorOf(y) - 0.5f;
        }
    } else {
        const float y = x + 0.5f;
        x = (y - floorOf(y)) * coverage - 0.5f;
        if (x < -0.5f || x > 0.5f) valid = false;
    }
    return flip ? -x : x;
}

}  // namespace

class xsiUVWGenChannel : public UVWGenBase {
public:
    explicit xsiUVWGenChannel(QuilPluginDesc* desc) : UVWGenBase(desc) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("uvw_channel", &channel);
        params->setParamCache("uvwgen", &sourcePlugin);
        params->setParamCache("u_alternate", &uAlternate);
        params->setParamCache("v_alternate", &vAlternate);
    }

    void frameBegin(QuilRenderer* renderer) override {
        UVWGenBase::frameBegin(renderer);
        sourceGen = asUVWGen(PluginBase::getInterface(sourcePlugin, TextureInterfaceIDs::UVWGen));
    }

    // The source generator's transform, else the surface's map channel, else the identity.
    void computeBaseUVW(UVWResult& r, QuilContext& rc, bool* valid) override {
        if (sourceGen) {
            const Transform t = sourceGen->getUVWTransform(rc, valid);
            r.basis = t.m;
            r.uvw = t.offs;
            return;
        }
        if (auto* surface = static_cast<MappedSurface*>(PluginBase::getInterface(rc.shadeData, MappedSurfaceID))) {
            const Transform t = surface->getUVWTransform(rc, channel);
            r.basis = t.m;
            r.uvw = t.offs;
            return;
        }
        r.basis = Matrix(1.0f);
        r.uvw = Vector(0.0f, 0.0f, 0.0f);
    }

    void computeCachedUVW(QuilContext& rc, UVWResult& r) override {
        if (findCachedUVW(rc, r)) return;
        r.valid = true;
        computeBaseUVW(r, rc, &r.valid);
        if (r.valid) applySettings(rc, r);
        storeCachedUVW(rc, r);
    }

    int queryMapChannel(QuilContext& rc, MapChannelQuery* object, int kind, void* data) override {
        return object ? object->queryChannel(rc, channel, kind, data) : 0;
    }

private:
    // The uvw transform, the wrap of the origin, the final transform and, in wrap mode 0, the
    // mirror tiling. The basis is transformed, never wrapped.
    void applySettings(QuilContext& rc, UVWResult& r) {
        transformUVWResult(sampledUVWTransform(rc), r);
        const int alternate[3] = {uAlternate, vAlternate, 0};
        for (int axis = 0; axis < 3; ++axis)
            r.uvw[axis] = wrapCoordinate(r.uvw[axis], coverageSetting()[axis], cropSetting(axis), wrapSetting(axis),
                                         r.valid, wrapModeSetting(), alternate[axis] != 0);
        transformUVWResult(finalTransform(), r);
        if (wrapModeSetting() == 0)
            for (int axis = 0; axis < 3; ++axis)
                if (wrapSetting(axis) == 2) r.uvw[axis] = mirrorCentred(r.uvw[axis]);
    }

    int channel = 1;
    PluginBase* sourcePlugin = nullptr;
    UVWGenInterface* sourceGen = nullptr;
    int uAlternate = 0, vAlternate = 0;
};

xsiUVWGenChannelDesc::xsiUVWGenChannelDesc()
    : XsiPluginDesc(2009041481, "xsiUVWGenChannel", TextureInterfaceIDs::UVWGen), params(0) {
    params.addParamInt("uvw_channel", 1);
    params.addParamPlugin("uvwgen", TextureInterfaceIDs::UVWGen, -1,
                          "Optional UVWGen from which the initial uvw coordinates will be taken, instead of the "
                          "surface point");
    params.addParamInt("u_alternate", 0, -1, "alternate image in u direction");
    params.addParamInt("v_alternate", 0, -1, "alternate image in v direction");
    publish(params);
}

Plugin* xsiUVWGenChannelDesc::newPlugin(PluginBase*) { return new xsiUVWGenChannel(this); }
