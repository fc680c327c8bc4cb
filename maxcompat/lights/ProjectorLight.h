// The bottom layer of the package-compatible omni, spot and direct lights: a point light that
// projects a texture through itself. The light is also a UVW generator, so that a texture whose
// generator is the light follows it; each light supplies its projection.
#pragma once

#include "framework/light/LightInterfaces.h"
#include "lights/point/common/PointLightBase.h"
#include "qutils/TextureInterfaces.h"

class ProjectorLight : public QUtils::PointLightBase, public QUtils::UVWGenInterface {
public:
    explicit ProjectorLight(QUtils::QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    // The projector UVW of the shading point (offset) and its derivative with respect to the
    // world position (matrix); *valid is always set.
    virtual void getProjectorTransform(const QUtils::QuilContext& sc, bool* valid, QUtils::Transform& result) = 0;

    QUtils::Vector getUVW(QUtils::QuilContext& rc, bool* valid) override;
    QUtils::Vector getUVWDerivBox(QUtils::QuilContext& rc, bool* valid) override { return QUtils::Vector(); }
    QUtils::Transform getUVWTransform(QUtils::QuilContext& rc, bool* valid) override;

    // These lights have no per-frame photometric set-up of their own.
    void prepareFrame(QUtils::QuilRenderer* renderer) override {}

protected:
    // The projector map's colour at the shading point times factor; the factor alone without a
    // map. Callers skip the map when the factor is 0.
    QUtils::Color projectorColor(const QUtils::QuilContext& sc, float factor) const;

    // Starts the photon: ray from origin along dir at time t, the frame's light colour times
    // powerScale, and (when the core asks for them) the two emission terms and a zero normal.
    void emitPhotonRay(QUtils::QuilContext& sc, const QUtils::Vector& origin, const QUtils::Vector& dir, double t,
                       float powerScale, float areaTerm, float angleTerm) const;
    // Photon time drawn from the context after the direction's two values.
    double samplePhotonTime(QUtils::QuilContext& sc) const { return drawPhotonTime(sc); }

    QUtils::TextureInterface* projectorMap = nullptr;
};

// The GPU record interface of the lights: the record is freed here, and every record handed
// out is traced on standard output ("LIGHT:" with words 1-3, "LIGHT_SHADOW_BIAS:" with word 8).
class TracedRTLight : public QUtils::RTLightInterface {
public:
    void freeRTLightData(QUtils::RTLightRecord* record) override;

protected:
    // A record of the type and block size whose words 1-8 are the vector v (a position or the
    // light axis), the colour, the constant 1.0 and the shadow bias.
    static QUtils::RTLightRecord* newRecord(int type, int size, const QUtils::Vector& v, const QUtils::Color& color,
                                            float shadowBias);
    static QUtils::RTLightRecord* traced(QUtils::RTLightRecord* record);
};
