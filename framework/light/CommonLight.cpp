/*
 * Prepares the state that lights share before shading and sends light results to render channels.
 * The constructor ties parameter names to members, the start of a render turns the channel lists
 * into plain index tables, and the start of each frame derives the inverse transform, the
 * contribution flags and the motion samples from the parameter values. The channel tables must be
 * filled before a frame begins, because the flags depend on whether the diffuse and specular
 * tables are empty. During shading, writeChannels reads those tables, and the end of the render
 * empties them.
 */
#include "framework/light/CommonLight.h"

#include <cmath>

#include "qutils/LightingSettings.h"
#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/RenderChannels.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

// For example, a uniform scale of 2 with offset (4, 0, 0) has determinant 8 and cofactors of 4 on
// the diagonal, so the inverse scales by 0.5 and has offset (-2, 0, 0). The point x = 1 maps to 6,
// and 0.5 * 6 - 2 gives 1 back.
TraceTransform invertLightTransform(const TraceTransform& t) {
    const Vector* c = t.m.f;
    // Rows of the inverse are the cross products of the columns, over the determinant.
    const double r[3][3] = {
        {double(c[1].y) * c[2].z - double(c[1].z) * c[2].y, double(c[1].z) * c[2].x - double(c[1].x) * c[2].z,
         double(c[1].x) * c[2].y - double(c[1].y) * c[2].x},
        {double(c[2].y) * c[0].z - double(c[2].z) * c[0].y, double(c[2].z) * c[0].x - double(c[2].x) * c[0].z,
         double(c[2].x) * c[0].y - double(c[2].y) * c[0].x},
        {double(c[0].y) * c[1].z - double(c[0].z) * c[1].y, double(c[0].z) * c[1].x - double(c[0].x) * c[1].z,
         double(c[0].x) * c[1].y - double(c[0].y) * c[1].x}};
    // The determinant is the first column dotted with the cross product of the other two, which
    // row 0 already holds.
    const double det = c[0].x * r[0][0] + c[0].y * r[0][1] + c[0].z * r[0][2];
    TraceTransform inv(0);
    if (det == 0.0)
        return inv;  // singular: no inverse, and never infinities
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // A tiny but nonzero determinant can still overflow once narrowed to float, so each
            // element is checked and one bad value turns the whole result into the zero transform.
            const float value = float(r[row][col] / det);
            if (!std::isfinite(value))
                return TraceTransform(0);
            // The matrix is stored by columns, hence the column index comes first.
            inv.m.f[col][row] = value;
        }
    const TracePoint& o = t.offs;
    const Vector* m = inv.m.f;
    // The new offset is minus the inverse matrix applied to the old offset, so that the old offset
    // maps to the origin.
    inv.offs = TracePoint(-(m[0].x * o.x + m[1].x * o.y + m[2].x * o.z), -(m[0].y * o.x + m[1].y * o.y + m[2].y * o.z),
                          -(m[0].z * o.x + m[1].z * o.y + m[2].z * o.z));
    return inv;
}

CommonLight::CommonLight(QuilPluginDesc* desc) : QuilLight(desc) {
    QuilParameterList* params = getParameterList();
    // Without a parameter list the members keep the initial values given in the class.
    if (!params)
        return;
    // These names are the link to the declarations in CommonLightParams and addLightChannelParams,
    // so a rename has to be made on both sides. The four channel lists are not bound here;
    // resolveChannels looks them up by name.
    params->setParamCache("enabled", &enabled);
    params->setParamCache("transform", &transform);
    params->setParamCache("color", &color);
    params->setParamCache("color_tex", &colorTex);
    params->setParamCache("shadows", &shadows);
    params->setParamCache("shadowColor", &shadowColor);
    params->setParamCache("shadowColor_tex", &shadowColorTex);
    params->setParamCache("shadowBias", &shadowBias);
    params->setParamCache("photonSubdivs", &photonSubdivs);
    params->setParamCache("causticSubdivs", &causticSubdivs);
    params->setParamCache("cutoffThreshold", &cutoffThreshold);
    params->setParamCache("affectDiffuse", &affectDiffuse);
    params->setParamCache("affectSpecular", &affectSpecular);
    params->setParamCache("bumped_below_surface_check", &bumpedBelowSurfaceCheck);
    params->setParamCache("nsamples", &nsamples);
    params->setParamCache("diffuseMult", &diffuseMult);
    params->setParamCache("causticMult", &causticMult);
    params->setParamCache("diffuse_contribution", &diffuseContribution);
    params->setParamCache("specular_contribution", &specularContribution);
    params->setParamCache("use_global_light_level", &useGlobalLightLevel);
}

CommonLight::~CommonLight() {}

void CommonLight::renderBegin(QuilRenderer* renderer) {
    resolveChannels("channels", channelIndices);
    resolveChannels("channels_raw", rawChannelIndices);
    resolveChannels("channels_diffuse", diffuseChannelIndices);
    resolveChannels("channels_specular", specularChannelIndices);
}

void CommonLight::resolveChannels(const char* listName, Table<int>& indices) {
    // Emptying first keeps a second render from appending the same channels again, and leaves the
    // table empty when the light has no such list.
    indices.setCount(0);
    QuilPluginParameter* list = getParameter(listName);
    if (!list)
        return;
    // The list is read at time 0, once per render, so it does not follow animation.
    const int count = list->getCount(0.0);
    for (int i = 0; i < count; ++i) {
        // Listed objects without the render channel interface are skipped. Order and duplicates
        // are kept, so a channel listed twice is written twice.
        auto* channel = static_cast<RenderChannelInterface*>(
            PluginBase::getInterface(list->getObject(i, 0.0), RenderChannelInterface::ID));
        if (channel)
            indices.append(channel->getChannelIndex());
    }
}

void CommonLight::renderEnd(QuilRenderer* renderer) {
    channelIndices.setCount(0);
    rawChannelIndices.setCount(0);
    diffuseChannelIndices.setCount(0);
    specularChannelIndices.setCount(0);
}

void CommonLight::frameBegin(QuilRenderer* renderer) {
    // The base call comes first because parameter values are cached at frame begin and the steps
    // below read them.
    QuilPluginInterface::frameBegin(renderer);
    inverseTransform = invertLightTransform(transform);
    const LightingSettings* settings = LightingSettings::find(renderer->getSequenceData());
    // This render mode overrides the light's own switch. It has to follow the caching of
    // parameters, and it also affects the photon counts, which are 0 for a disabled light.
    if (settings && settings->renderMode == 2)
        enabled = 1;
    computeContributions();
    sampleMotionTransforms(renderer);
}

void CommonLight::computeContributions() {
    contributionFlags = (affectDiffuse ? LIGHT_DIFFUSE : 0u) | (affectSpecular ? LIGHT_SPECULAR : 0u);
    // A contribution within 1e-6 of zero drops its flag even if the switch is on. The absolute
    // value is tested, so a negative contribution such as -0.5 keeps it.
    if (std::fabs(diffuseContribution) < 1e-6f)
        contributionFlags &= ~unsigned(LIGHT_DIFFUSE);
    if (std::fabs(specularContribution) < 1e-6f)
        contributionFlags &= ~unsigned(LIGHT_SPECULAR);
    // The parts must be kept apart once either multiplier differs from 1: diffuse 0.5 with
    // specular 1 sets this, while 1 and 1 do not.
    separateContributions =
        (std::fabs(diffuseContribution - 1.0f) > 1e-6f || std::fabs(specularContribution - 1.0f) > 1e-6f) ? 1 : 0;
    // Separate channel lists need the separate parts even when both multipliers are 1.
    if (diffuseChannelIndices.count() > 0 || specularChannelIndices.count() > 0)
        separateContributions = 1;
}

void CommonLight::writeChannels(QuilContext& sc, const Color& total, const Color& raw, const Color& diffuse,
                                const Color& specular) const {
    ChannelWriter* writer = sc.channelWriter;
    if (!writer)
        return;
    for (int i = 0; i < channelIndices.count(); ++i)
        writer->writeColor(channelIndices[i], total);
    for (int i = 0; i < rawChannelIndices.count(); ++i)
        writer->writeColor(rawChannelIndices[i], raw);
    for (int i = 0; i < diffuseChannelIndices.count(); ++i)
        writer->writeColor(diffuseChannelIndices[i], diffuse);
    for (int i = 0; i < specularChannelIndices.count(); ++i)
        writer->writeColor(specularChannelIndices[i], specular);
}

// Needs n of at least 2, since n = 1 would divide by zero. With n = 5, sample 1 lies a quarter of
// the way through the blur interval, and samples 0 and 4 fall on its ends.
double CommonLight::motionSampleTime(QuilRenderer* renderer, int i, int n) {
    const QuilFrameData* frame = renderer->getFrameData();
    return frame->blurStart + (double(i) / double(n - 1)) * (frame->blurEnd - frame->blurStart);
}

void CommonLight::sampleMotionTransforms(QuilRenderer* renderer) {
    motionSamples = determineMotionBlurSamples(renderer->getSequenceData(), nsamples);
    // The tables are left as they were here, so code that reads them has to go by motionSamples
    // and not by their sizes.
    if (motionSamples < 2)
        return;
    const int n = motionSamples;
    samplePositions.setCount(n, true);
    sampleTransforms.setCount(n, true);
    sampleInverseTransforms.setCount(n, true);
    QuilPluginParameter* param = getParameter("transform");
    const TracePoint origin = renderer->getFrameData()->originOffset;
    for (int i = 0; i < n; ++i) {
        // This value stands for every sample when the light has no transform parameter.
        TraceTransform sample(1);
        if (param) {
            sample = param->getTraceTransform(0, motionSampleTime(renderer, i, n));
            // The frame's origin offset is removed before the position is stored and the inverse
            // computed, so all three tables refer to the same shifted origin.
            sample.offs -= origin;
        }
        sampleTransforms[i] = sample;
        samplePositions[i] = sample.offs;
        sampleInverseTransforms[i] = invertLightTransform(sample);
    }
}

}  // namespace QUtils
