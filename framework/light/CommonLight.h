// Base of the system's lights: binds the common light parameters, resolves the light's render
// channels at render begin and, at frame begin, computes the inverse transform, the
// contribution flags and the light's transforms at the frame's motion samples.
#pragma once

#include "framework/light/QuilLight.h"
#include "framework/plugin/SampleCount.h"
#include "framework/plugin/Table.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;
class QuilRenderer;
class TextureInterface;

// Contribution flags of a light.
enum LightContribution : unsigned {
    LIGHT_DIFFUSE = 1,
    LIGHT_SPECULAR = 2,
    LIGHT_FORCE_SHADOWS = 8  // a shadow test is requested whatever the light's switches say
};

// Inverse of a light transform: cofactors over the determinant, offset in double precision.
// A singular matrix has no inverse: the result is the zero transform.
TraceTransform invertLightTransform(const TraceTransform& t);

class CommonLight : public QuilLight {
public:
    explicit CommonLight(QuilPluginDesc* desc);
    ~CommonLight() override;

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;

    // The lights of these bases generate no geometry.
    void compileGeometry(QuilRenderer* renderer) override {}
    void clearGeometry(QuilRenderer* renderer) override {}
    int getObjectKey(QuilContext& sc) override { return 0; }
    int getGeometryFlags(QuilContext& sc) override { return 0; }

    int getNumPhotons() override { return enabled ? photonsOfSubdivs(photonSubdivs) : 0; }
    int getNumCausticPhotons() override { return enabled ? photonsOfSubdivs(causticSubdivs) : 0; }

protected:
    // Parameter values (cached at frame begin) and the state derived from them.
    int enabled = 1;
    TraceTransform transform;
    TraceTransform inverseTransform;
    Color color;
    Color shadowColor;
    TextureInterface* colorTex = nullptr;
    TextureInterface* shadowColorTex = nullptr;
    int shadows = 1;
    float shadowBias = 0.0f;
    int photonSubdivs = 0;
    int causticSubdivs = 0;
    float diffuseMult = 1.0f;
    float causticMult = 1.0f;
    float cutoffThreshold = 0.0f;
    int affectDiffuse = 1;
    int affectSpecular = 1;
    int bumpedBelowSurfaceCheck = 0;
    float diffuseContribution = 1.0f;
    float specularContribution = 1.0f;
    int useGlobalLightLevel = 1;
    unsigned contributionFlags = 0;
    int separateContributions = 0;
    float intensityMult = 1.0f;
    Table<int> channelIndices{100};          // "channels"
    Table<int> rawChannelIndices{100};       // "channels_raw"
    Table<int> diffuseChannelIndices{100};   // "channels_diffuse"
    Table<int> specularChannelIndices{100};  // "channels_specular"
    int nsamples = 0;
    int motionSamples = 1;
    Table<TracePoint> samplePositions{100};
    Table<TraceTransform> sampleTransforms{100};
    Table<TraceTransform> sampleInverseTransforms{100};

    // Writes a light result to the context's render channels: total to "channels", and the raw,
    // diffuse and specular parts to their lists. Nothing without a channel writer.
    void writeChannels(QuilContext& sc, const Color& total, const Color& raw, const Color& diffuse,
                       const Color& specular) const;

    // Times of the frame's motion samples: t0 + (i / (n - 1)) * (t1 - t0).
    static double motionSampleTime(QuilRenderer* renderer, int i, int n);

private:
    void resolveChannels(const char* listName, Table<int>& indices);
    void computeContributions();
    void sampleMotionTransforms(QuilRenderer* renderer);
};

}  // namespace QUtils
