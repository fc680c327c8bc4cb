// "LightRectangle": a planar rectangular area light facing down its local Z axis (both sides
// when double-sided), sampled by solid angle over two spherical triangles or, with a light
// texture, by the texture's brightness through an importance table built once per frame. It
// shows itself to rays as two triangles and hands the core a unit-square mesh and a record for
// its GPU path.
#pragma once

#include "framework/plugin/Table.h"
#include "lights/area/common/PooledSamplerLight.h"
#include "lights/area/rectangle/RectFrame.h"
#include "lights/area/rectangle/RectLightTexture.h"
#include "lights/area/rectangle/RectSampler.h"
#include "lights/area/rectangle/RectangleLightGeomGen.h"

namespace QUtils {

class RectangleLight : public PooledSamplerLight<RectSampler> {
public:
    explicit RectangleLight(QuilPluginDesc* desc);
    ~RectangleLight() override;

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer* renderer) override;

    // pi times the emitting area (both sides when double-sided), at the static frame or at the
    // (frame) time.
    float getPowerNormalization(int useTime, double time) override;
    // The keyframes and the static frame, then the texture's importance table.
    void prepareFrame(QuilRenderer* renderer) override;
    float getSolidAngleFactor(const Vector& point, const Vector& dir, double time) override;
    using PhotoAreaLight::getSolidAngleFactor;
    void getEmittedColor(Color& color, QuilContext& sc, Color& transparency) override;

    int emitPhoton(QuilContext& sc, float scale) override;

    void compileGeometry(QuilRenderer* renderer) override;
    void clearGeometry(QuilRenderer* renderer) override {}

    RTLightRecord* getRTLightData() override;

    // --- Frame state read by the sampler and the visible rectangle -----------------------------
    // The placement and facing direction at normalised time t.
    RectFrame frameAt(double t, Vector& facing) const;
    // False for a light of zero size this frame: it emits nothing.
    bool emits() const { return hasArea; }
    bool isDoubleSided() const { return doubleSided != 0; }
    bool usesLightNormals() const { return ignoreLightNormals == 0; }
    int keyframeCount() const { return keyframes.count(); }
    const RectFrame& keyframe(int i) const { return keyframes[i]; }
    const RectFrame& staticFrame() const { return frame; }
    const RectLightTexture& texturePart() const { return texture; }
    TextureInterface* lightTexture() const { return texture.texture(); }
    Color surfaceColor(QuilContext& sc) const { return colorBeforeShadow(sc, intensityMult); }

private:
    void tabulateKeyframes(QuilRenderer* renderer);
    void checkArea(QuilRenderer* renderer);
    Color photonColorAt(const QuilContext& sc, double t) const;

    float uSize = 1.0f;
    float vSize = 1.0f;
    int ignoreLightNormals = 1;
    RectFrame frame;
    Table<RectFrame> keyframes{100};
    RectangleLightGeomGen geomGen;
    RectLightTexture texture;
    bool hasArea = true;
};

}  // namespace QUtils
