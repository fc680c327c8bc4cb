/*
 * Shades surfaces from a reflectance table held in a bitmap. The constructor ties the parameters
 * to fields, frameBegin turns the bitmap into a table and derives the importance sampling data,
 * and initBSDF fills one sampler per hit from both. The samplers point to the plugin's single
 * importance object instead of copying it, so frameBegin has to come before the hits of a frame,
 * and the plugin must outlive its samplers.
 */
#include "materials/brdfs/sampled/BRDFSampledPlugin.h"

#include "framework/plugin/SampleCount.h"
#include "geometry/hair/OrthonormalBasis.h"
#include "materials/brdfs/common/BSDFTextures.h"
#include "materials/brdfs/common/ReflectiveParams.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/ObjectShadeInstance.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

// Null when there is no renderer, no sequence data or no progress callback, so callers test the
// result before each message.
ProgressCallback* logOf(QuilRenderer* renderer) {
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    return sequence ? sequence->progress : nullptr;
}

// The object's z axis in world space, or the world's without a shade instance that answers.
Vector objectZAxis(QuilContext& sc) {
    auto* instance = static_cast<ObjectShadeInstance*>(PluginBase::getInterface(sc.shadeInstance, ObjectShadeInstanceID));
    const Vector z(0.0f, 0.0f, 1.0f);
    return instance ? instance->objectToWorldVector(sc, z) : z;
}

// The part of the light that is not let through, per channel. Transparency 0.25 leaves 0.75;
// values above 1 leave 0 instead of a negative reflection.
Color passedShare(const Color& t) {
    return Color(std::max(0.0f, 1.0f - t.r), std::max(0.0f, 1.0f - t.g), std::max(0.0f, 1.0f - t.b));
}

}  // namespace

// Each field is registered by address under a name that must match one in parameters(). Without a
// parameter list the fields keep their initial values.
BRDFSampledPlugin::BRDFSampledPlugin(QuilPluginDesc* desc) : SimpleBSDF(desc) {
    QuilParameterList* list = getParameterList();
    if (!list) return;
    list->setParamCache("color", &color);
    list->setParamCache("color_tex", &colorTex);
    list->setParamCache("color_tex_mult", &colorTexMult);
    list->setParamCache("transparency", &transparency);
    list->setParamCache("transparency_tex", &transparencyTex);
    list->setParamCache("transparency_tex_mult", &transparencyTexMult);
    list->setParamCache("cutoff", &cutoff);
    list->setParamCache("subdivs", &subdivs);
    list->setParamCache("back_side", &backSideOn);
    list->setParamCache("brdf_bitmap", &bitmapPlugin);
    list->setParamCache("brdf_nsamples_d_theta", &nSamplesDTheta);
    list->setParamCache("brdf_nsamples_d_phi", &nSamplesDPhi);
    list->setParamCache("brdf_importance_sampling_on", &importanceOn);
    list->setParamCache("brdf_importance_sampling_resolution", &resolution);
    list->setParamCache("brdf_importance_sampling_view_terms", &viewTerms);
    list->setParamCache("brdf_importance_sampling_half_terms", &halfTerms);
}

// The list is static and filled on the first call only; later calls see its parameters and return
// the same pointer.
QuilParameterListDesc* BRDFSampledPlugin::parameters() {
    static QuilParameterListDesc list;
    if (list.getNumParams() > 0) return &list;
    list.addParamColor("color", Color(1.0f, 1.0f, 1.0f));
    list.addParamTexture("color_tex");
    list.addParamFloat("color_tex_mult", 1.0f);
    list.addParamColor("transparency", Color(0.5f, 0.5f, 0.5f));
    list.addParamTexture("transparency_tex");
    list.addParamFloat("transparency_tex_mult", 1.0f);
    list.addParamFloat("cutoff", 0.01f);
    list.addParamInt("subdivs", 8);
    list.addParamBool("back_side", false);
    list.addParamPlugin("brdf_bitmap", BitmapBufferInterface::interfaceID);
    list.addParamInt("brdf_nsamples_d_theta", 0, PARAM_SINGLE, "Number of d_theta samples");
    list.addParamInt("brdf_nsamples_d_phi", 1, PARAM_SINGLE, "Number of d_phi samples (1 means isotropic BRDF)");
    list.addParamBool("brdf_importance_sampling_on", true, PARAM_SINGLE,
                      "true to use importance sampling for the reflections");
    list.addParamInt("brdf_importance_sampling_resolution", 32, PARAM_SINGLE,
                     "Resolution for the resampling of the BRDF used for importance sampling of reflections");
    list.addParamInt("brdf_importance_sampling_view_terms", 4, PARAM_SINGLE,
                     "Number of terms to decompose the view-dependent portion of the resampling matrix");
    list.addParamInt("brdf_importance_sampling_half_terms", 2, PARAM_SINGLE,
                     "Number of terms to decompose the half-angle portion of the resampling matrix");
    return &list;
}

void BRDFSampledPlugin::frameBegin(QuilRenderer* renderer) {
    SimpleBSDF::frameBegin(renderer);
    ProgressCallback* log = logOf(renderer);
    auto* buffer = static_cast<BitmapBufferInterface*>(PluginBase::getInterface(bitmapPlugin, BitmapBufferInterface::interfaceID));
    // With any result but ok the function leaves early, and the importance data stays as it was
    // before this frame.
    switch (sampledTable.setUp(buffer, nSamplesDTheta, nSamplesDPhi)) {
    case SampledTable::Layout::noBitmap:
        if (log) log->warning("[BRDFSampled] No bitmap specified\n");
        return;
    case SampledTable::Layout::noDimensions:
        if (log) log->warning("[BRDFSampled] No bitmap dimensions specified\n");
        return;
    case SampledTable::Layout::mismatch:
        if (log)
            log->warning("Sampling bitmap resolution (%i x %i) does not match the given number of angular samples (%i x %i)\n",
                         sampledTable.width, sampledTable.height, sampledTable.thetaDBlocks, sampledTable.phiDRows);
        return;
    case SampledTable::Layout::ok:
        break;
    }

    if (log) log->status("Calculating data for BRDF importance sampling.\n");
    const int r = resolution;
    // One d_phi sample means an isotropic table, which needs a single azimuth. At the default
    // resolution of 32 that asks for 32 x 1 x 32 x 32 instead of 32 x 32 x 32 x 32.
    const int azimuths = nSamplesDPhi > 1 ? r : 1;
    switch (importance.build(r, azimuths, r, r, viewTerms, halfTerms)) {
    case FactoredImportance::BuildResult::refused:
        if (log)
            log->warning("[BRDFSampled] Importance sampling resolution %i with %i x %i terms is beyond the limits; "
                         "the previous sampling data is kept\n",
                         r, viewTerms, halfTerms);
        // Without earlier data the table must still shade.
        importance.buildFirstWithinLimits(r, azimuths, r, r, viewTerms, halfTerms);
        break;
    case FactoredImportance::BuildResult::black:
        if (log) log->warning("[BRDFSampled] The BRDF table holds no reflectance; the material reflects nothing\n");
        break;
    case FactoredImportance::BuildResult::built:
        break;
    }
}

// Aligns the tangent frame with the object's z axis, so that the azimuth of an anisotropic table
// turns with the object: for n = (1, 0, 0) and z = (0, 0, 1), x becomes (0, -1, 0) and y becomes
// (0, 0, 1).
void BRDFSampledPlugin::buildFrame(QuilContext& sc, const Vector& n, SampledBSDF& s) {
    const Vector z = objectZAxis(sc);
    const Vector across = cross(n, z);
    // For unit vectors this is the squared sine of the angle between normal and axis. Below a sine
    // of 0.001 the cross product is too short to give a reliable direction, so an arbitrary basis
    // around n is taken.
    if (across.lengthSqr() >= 1e-6f) {
        s.xAxis = normalize(across);
        s.yAxis = normalize(cross(s.xAxis, n));
    } else {
        Vector u, v;
        makeOrthonormalBasis(n, u, v);
        s.xAxis = u;
        s.yAxis = normalize(cross(n, u));
    }
    s.zAxis = n;
    // Built from the axes and then inverted in place, so it needs all three set and linearly
    // independent.
    s.inverse = Matrix(s.xAxis, s.yAxis, s.zAxis);
    invertMatrix(s.inverse);
}

void BRDFSampledPlugin::initBSDF(QuilContext& sc, Element* element, int flags) {
    SampledBSDF& s = *element;
    const Color colour = texturedColor(sc, colorTex, colorTexMult, color, false);
    s.transparency = texturedColor(sc, transparencyTex, transparencyTexMult, transparency, false);
    // Needs the transparency from the line above. White with the default transparency of 0.5
    // reflects 0.5, which is then multiplied by the scale of the importance data.
    s.reflectionColor = colour * passedShare(s.transparency) * importance.colorScale();
    s.backSide = sc.backSide;
    // Bit 0 of the flags asks for a single side.
    s.doubleSided = (flags & 1) == 0;
    s.importance = &importance;
    s.importanceOn = importanceOn;
    s.channels = RenderChannelsInfo::reflectChannels(sc);

    const MaterialSettings& settings = settingsAt(sc);
    const Color weighted = s.reflectionColor * sc.rayWeight;
    // Reflection is skipped on an unwanted back side, at the depth limit, when the contribution is
    // too small, or on GI rays without reflective caustics. With the default cutoff of 0.01, a
    // colour of 0.5 under a ray weight of 0.01 gives 0.005 and stops. Equality stops as well, so
    // black is skipped even at cutoff 0.
    s.noTrace = (!backSideOn && sc.backSide) || sc.rayDepth >= settings.options.maxDepth ||
                cutoff >= weighted.intensity() ||
                ((sc.rayFlags & QuilContext::RAY_GI) && !settings.gi.reflectCaustics);
    if (s.noTrace) {
        s.reflectionColor = Color();
        // A recycled element's count would otherwise decide whether light passes the transparency.
        s.sampleCount = 0;
        // The transparency is already set and stays valid, but normals, frame and mirror direction
        // are not written, so a recycled element still holds those of an earlier hit.
        return;
    }

    s.sampleCount = callSamplesOfSubdivs(subdivs);
    // Both normals are turned to the side that was hit before the frame and the mirror direction
    // are derived from them.
    s.normal = sc.backSide ? -sc.bumpedNormal : sc.bumpedNormal;
    s.gnormal = sc.backSide ? -sc.geomNormal : sc.geomNormal;
    buildFrame(sc, s.normal, s);

    const Vector& i = sc.rayDir;
    s.mirror = i - s.normal * (2.0f * dot(s.normal, i));
    // A bumped normal can send the mirror ray through the surface. With gnormal (0, 0, 1), normal
    // (0.6, 0, 0.8) and ray (0.96, 0, -0.28), the mirror's z is about -0.84 and the product is
    // negative, so the reflection is redone about gnormal and gives (0.96, 0, 0.28).
    if (-dot(i, s.gnormal) * dot(s.mirror, s.gnormal) < 0.0f) s.mirror = i - s.gnormal * (2.0f * dot(s.gnormal, i));
}

}  // namespace QUtils
