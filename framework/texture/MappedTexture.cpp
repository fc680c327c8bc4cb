/*
 * Turns a shading point into texture coordinates and passes them to the sampling functions of the
 * derived texture. Frame begin resolves the UVW generator and the noise frequency, which the
 * shading calls then only read. Colour and bump both start from computeUVW, so they agree on
 * placement, noise and validity. The bump path also carries its gradient through the generator's
 * basis.
 */
#include "framework/texture/MappedTexture.h"

#include <cmath>

#include "qutils/ObjectShadeInstance.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;

// The flags decide which optional parameters exist. The constructor tests the same flags before it
// binds those names, so the two lists have to change together.
MappedTextureParams::MappedTextureParams(int flags) {
    if (flags & MappedTexture::FLAG_TILE)
        addParamInt("tile", 1, -1, "0: not tiling; 1: tile in UV; 2: tile in U; 3: tile in V");
    if (flags & MappedTexture::FLAG_3D_MAPPING) addParamBool("use_3d_mapping", true, -1);
    if (flags & MappedTexture::FLAG_WRAP) addParamBool("wrap", true, -1);
    addParamPlugin("uvwgen", TextureInterfaceIDs::UVWGen, -1, "The uvw generator for the texture");
    addParamInt("placement_type", 0, -1,
                "The way the valid portion of the texture is applied: 0 - the whole texture is valid, 1 - crop, 2 -place");
    addParamFloat("u", 0.0f, -1, "U coordinate of the valid texture sector");
    addParamFloat("v", 0.0f, -1, "V coordinate of the valid texture sector");
    addParamFloat("w", 1.0f, -1, "Width of the valid texture sector");
    addParamFloat("h", 1.0f, -1, "Height of the valid texture sector");
    addParamFloat("jitter", 0.0f, -1, "Amount of random placement variation");
    addParamInt("tile_u", 0, -1, "If true there is horizontal tiling");
    addParamInt("tile_v", 0, -1, "If true there is vertical tiling");
    addParamInt("uv_noise_on", 0, -1, "If true the noise is enabled");
    addParamInt("uv_noise_animate", 0, -1, "If true the noise is animated");
    addParamFloat("uv_noise_amount", 1.0f, -1, "UV noise amount");
    addParamFloat("uv_noise_levels", 1.0f, -1, "UV noise iterations");
    addParamFloat("uv_noise_size", 1.0f, -1, "UV noise size");
    addParamFloat("un_noise_phase", 0.0f, -1, "UV noise phase");
}

// Binds each parameter to the field that shading reads. A field whose flag is absent keeps its
// initial value: without FLAG_WRAP, wrap stays 1 and no point is rejected by range; without
// FLAG_3D_MAPPING, coordinates come from the generator. The shared noise flag is added for every
// mapped texture because UV noise needs it.
MappedTexture::MappedTexture(QuilPluginDesc* desc, int flags)
    : CommonTexture(desc, flags | FLAG_SHARED_NOISE),
      wrap(1), tile(0), use3dMapping(0), uvwGenPlugin(nullptr), uvwGen(nullptr),
      placement{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0, 0}, placementType(0), uvNoiseOn(0), uvNoiseAnimate(0),
      uvNoiseSize(1.0f), uvNoiseAmount(1.0f), uvNoiseLevels(1.0f), uvNoisePhase(0.0f) {
    QuilParameterList* params = getParameterList();
    if (!params) return;
    if (flags & FLAG_TILE) params->setParamCache("tile", &tile);
    if (flags & FLAG_3D_MAPPING) params->setParamCache("use_3d_mapping", &use3dMapping);
    if (flags & FLAG_WRAP) params->setParamCache("wrap", &wrap);
    params->setParamCache("uvwgen", &uvwGenPlugin);
    params->setParamCache("placement_type", &placementType);
    params->setParamCache("u", &placement.u);
    params->setParamCache("v", &placement.v);
    params->setParamCache("w", &placement.w);
    params->setParamCache("h", &placement.h);
    params->setParamCache("jitter", &placement.jitter);
    params->setParamCache("tile_u", &placement.tileU);
    params->setParamCache("tile_v", &placement.tileV);
    params->setParamCache("uv_noise_on", &uvNoiseOn);
    params->setParamCache("uv_noise_animate", &uvNoiseAnimate);
    params->setParamCache("uv_noise_amount", &uvNoiseAmount);
    params->setParamCache("uv_noise_levels", &uvNoiseLevels);
    params->setParamCache("uv_noise_size", &uvNoiseSize);
    params->setParamCache("un_noise_phase", &uvNoisePhase);
}

void MappedTexture::frameBegin(QuilRenderer* renderer) {
    // This calls the plug-in base directly and not CommonTexture's frame begin, so the result
    // cache has to be prepared here.
    QuilPluginInterface::frameBegin(renderer);
    prepareResultCache(renderer);
    // Size is the reciprocal of frequency: size 4 gives 0.25, a pattern four times as wide.
    noiseParams.frequency1 = 1.0f / uvNoiseSize;

    // Only a real generator is taken: a colour texture connected by mistake answers the same ID.
    uvwGen = asUVWGen(PluginBase::getInterface(uvwGenPlugin, TextureInterfaceIDs::UVWGen));
    // Only a warning, and the frame goes on. With 3D mapping points still get coordinates, with
    // zero derivatives; otherwise each point comes out invalid.
    if (!uvwGen && renderer && renderer->getSequenceData()->progress)
        renderer->getSequenceData()->progress->warning("[CommonMappedTexture] No uvw generator specified.\n");
}

Vector MappedTexture::mappingPoint3D(QuilContext& rc) const {
    // With both low bits clear, shadePointF is used as it stands. Otherwise the shading point is
    // moved to object space, or stays untransformed when the instance does not offer the object
    // interface.
    if ((rc.hitKind & 3) == 0) return rc.shadePointF;
    Vector p = rc.shadePoint.toVector();
    if (PluginInterface* object = PluginBase::getInterface(rc.shadeInstance, ObjectShadeInstanceID))
        p = static_cast<ObjectShadeInstance*>(object)->worldToObjectPoint(rc, p);
    return p;
}

static bool outsideUnwrappedRange(const Vector& uvw) {
    // The small margin lets rounding pass: 1.0000005 is inside, 1.00001 is not. A NaN fails both
    // comparisons and so counts as inside; the finite check at the end of computeUVW rejects it.
    for (int i = 0; i < 3; i++)
        if (uvw[i] < -unwrappedUVWLimit || uvw[i] > unwrappedUVWLimit) return true;
    return false;
}

// The order is coordinates, derivatives, placement, noise, then the finite check. Callers must
// test valid before using uvw, which is not even written when the generator is missing.
void MappedTexture::computeUVW(QuilContext& rc, Vector& uvw, Vector& duvw, bool* valid) {
    *valid = true;
    duvw = Vector(0.0f, 0.0f, 0.0f);
    if (!use3dMapping) {
        if (!uvwGen) {
            *valid = false;
            return;
        }
        uvw = uvwGen->getUVW(rc, valid);
        if (!wrap && outsideUnwrappedRange(uvw)) *valid = false;
        if (!*valid) return;
    } else {
        uvw = mappingPoint3D(rc);
    }
    if (uvwGen) {
        // Validity was settled by the coordinates, so the flag from the derivative call is
        // dropped.
        bool ignored = true;
        duvw = uvwGen->getUVWDerivBox(rc, &ignored);
    }

    // With u = 0.25 and w = 0.5, crop maps x from 0..1 onto 0.25..0.75 and halves duvw.x. Place
    // does the reverse: 0.25..0.75 is stretched to 0..1, duvw.x doubles, and points outside are
    // invalid. Other types leave the coordinates alone.
    if (placementType == 1) {
        applyCropPlacement(placement, uvw, duvw);
    } else if (placementType == 2) {
        if (!applyPlacePlacement(placement, uvw, duvw)) {
            *valid = false;
            return;
        }
    }

    // The shared noise is held from render begin; before it there is no noise to add.
    if (uvNoiseOn && getNoise()) {
        // Noise shifts the coordinates after placement and leaves duvw unchanged, so the filter
        // size does not follow it.
        UVNoiseSettings noise{uvNoiseAmount, uvNoiseLevels, uvNoiseAnimate ? uvNoisePhase : 0.0f};
        applyUVNoise(*getNoise(), noiseParams, noise, uvw);
    }

    // A zero sector width or height makes the coordinates infinite or NaN: no valid point.
    if (!isFinite(uvw)) *valid = false;
}

AColor MappedTexture::sampleColor(QuilContext& rc, const Vector& uvw, const Vector& duvw) {
    // The derivatives matter to the colour lookup only when filtering is required.
    return rc.isFilteringRequired() ? getColorAtUVWFiltered(rc, uvw, duvw) : getColorAtUVW(rc, uvw);
}

AColor MappedTexture::getColorValid(QuilContext& rc, bool* valid) {
    Vector uvw, duvw;
    computeUVW(rc, uvw, duvw, valid);
    if (!*valid) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    return sampleColor(rc, uvw, duvw);
}

void MappedTexture::getColorBounds(AColor& min, AColor& max) { getColorRange(min, max); }

Vector MappedTexture::getBumpVector(QuilContext& rc, bool* valid) {
    Vector uvw, duvw;
    computeUVW(rc, uvw, duvw, valid);
    if (!*valid) return Vector(0.0f, 0.0f, 0.0f);
    const Vector g = getBumpGradientUVW(rc, uvw, duvw);
    // Without a generator or a basis the gradient is returned in UVW space as it is.
    if (!uvwGen) return g;
    bool hasBasis = false;
    const Transform basis = uvwGen->getUVWTransform(rc, &hasBasis);
    if (!hasBasis) return g;
    const Matrix inv = normalizedInverseBasis(basis.m);
    // The columns have unit length, so the basis contributes direction and not scale: a uniform
    // scale of 2 leaves the gradient's size unchanged. A singular basis gives the zero matrix and
    // therefore no bump.
    return inv[0] * g.x + inv[1] * g.y + inv[2] * g.z;
}

// Forward differences from three samples, one step along u and one along v, with the derivative
// box as step size. Intensities 0.2 and 0.3 at du = 0.1 give a slope of 1 and a result of -0.01,
// so the vector points towards falling intensity.
Vector MappedTexture::computeBumpGradient(QuilContext& rc, const Vector& uvw, const Vector& duvw) {
    const float du = duvw.x, dv = duvw.y;
    const float i0 = sampleColor(rc, uvw, duvw).color.intensity();
    const float i1 = sampleColor(rc, uvw + Vector(du, 0.0f, 0.0f), duvw).color.intensity();
    const float i2 = sampleColor(rc, uvw + Vector(0.0f, dv, 0.0f), duvw).color.intensity();
    float gx = i1 - i0, gy = i2 - i0;
    // A zero step, as when there is no generator, samples the same coordinates twice; dividing
    // would turn 0 / 0 into NaN.
    if (du != 0.0f) gx = gx / du;
    if (dv != 0.0f) gy = gy / dv;
    const float scale = -0.01f;
    return Vector(scale * gx, scale * gy, 0.0f);
}
