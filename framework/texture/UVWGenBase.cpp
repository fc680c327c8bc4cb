/*
 * Turns a generator's raw coordinates into the finished mapping of a shading point, from which it
 * answers coordinate, footprint and transform queries. They go through computeCachedUVW, which
 * looks for a stored result, else takes the raw one, runs applyCommonParams on it and stores it.
 * Queries depend on earlier control calls: renderBegin sets the source, without which a newly
 * computed result is invalid, and frameBegin readies the cache and reads the motion samples that
 * frameEnd frees.
 */
#include "framework/texture/UVWGenBase.h"

#include <cmath>

#include "framework/texture/UVWWrap.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;

// The names are the keys by which the UVWGenBase constructor binds its members and
// readTransformSamples finds "uvw_transform", so a rename has to be made there too. The defaults
// leave the raw coordinates unchanged.
UVWGenBaseParams::UVWGenBaseParams(int objectTransform) {
    const Transform identity(1);
    const char* wrapHelp = "0 - no wrapping, 1 - wrap, 2 - mirror tile";
    addParamTransform("uvw_transform", objectTransform, identity, -1,
                      "Initial transformation on the uvw coordinates, before mirror, crop etc");
    addParamTextureTransform("uvw_transform_tex", identity, -1);
    addParamTransform("tex_transform", 0, identity, -1,
                      "Final transformation on the resulting uvw coordinates, after mirror, crop etc");
    addParamInt("nsamples", 0, -1, "Number of uvw transform samples");
    addParamInt("wrap_u", 0, -1, wrapHelp);
    addParamInt("wrap_v", 0, -1, wrapHelp);
    addParamInt("wrap_w", 0, -1, wrapHelp);
    addParamInt("crop_u", 0, -1, "1 to crop in the u-direction");
    addParamInt("crop_v", 0, -1, "1 to crop in the v-direction");
    addParamInt("crop_w", 0, -1, "1 to crop in the w-direction");
    addParamVector("coverage", Vector(1.0f, 1.0f, 1.0f), -1, "Coverage");
    addOutputParamTextureVector("uvw_coords", "The uvw coordinates for the specified channel at the current shading point");
    addParamInt("wrap_mode", 0, -1, "Wrap mode (0 - wrap on 0.5 boundary; 1 - wrap on integer boundary");
    addParamFloat("duvw_scale", 1.0f, -1, "Additional scale factor for the texture derivatives");
}

Vector UVWTex::getTexVector(QuilContext& rc) {
    bool valid = true;
    return generator->getUVW(rc, &valid);
}

void UVWTex::getTexVectorBounds(Vector& min, Vector& max) {
    min = Vector(-1e18f, -1e18f, -1e18f);
    max = Vector(1e18f, 1e18f, 1e18f);
}

UVWGenBase::UVWGenBase(QuilPluginDesc* desc)
    : QuilUVWGen(desc), uvwTransform(1), texTransform(1), uvwTransformTex(nullptr), wrap{0, 0, 0}, crop{0, 0, 0},
      coverage(1.0f, 1.0f, 1.0f), source(nullptr), wrapMode(0), duvwScale(1.0f), sampleCount(1),
      sampleTransforms(nullptr), requestedSamples(0) {
    uvwTex.generator = this;
    QuilParameterList* params = getParameterList();
    if (!params) return;
    params->setParamCache("uvw_transform_tex", &uvwTransformTex);
    params->setParamCache("tex_transform", &texTransform);
    params->setParamCache("nsamples", &requestedSamples);
    params->setParamCache("wrap_u", &wrap[0]);
    params->setParamCache("wrap_v", &wrap[1]);
    params->setParamCache("wrap_w", &wrap[2]);
    params->setParamCache("crop_u", &crop[0]);
    params->setParamCache("crop_v", &crop[1]);
    params->setParamCache("crop_w", &crop[2]);
    params->setParamCache("coverage", &coverage);
    params->setOutputParamCache("uvw_coords", &uvwTex);
    params->setParamCache("wrap_mode", &wrapMode);
    params->setParamCache("duvw_scale", &duvwScale);
}

UVWGenBase::~UVWGenBase() { freeTransformSamples(); }

Vector UVWGenBase::getUVW(QuilContext& rc, bool* valid) {
    UVWResult r;
    computeCachedUVW(rc, r);
    *valid = r.valid;
    // The result's uvw is taken as that of the reference point, and the basis carries it on to the
    // shade point, summed in double and rounded once. This comes after wrapping, so the answer can
    // leave the wrapped range: 0.49 plus a step of 0.02 gives 0.51.
    const TracePoint d = rc.shadePoint - rc.uvwRefPoint;
    const Matrix& b = r.basis;
    Vector uvw;
    for (int i = 0; i < 3; i++)
        uvw[i] = float(double(r.uvw[i]) + (double(b[0][i]) * d.x + double(b[1][i]) * d.y + double(b[2][i]) * d.z));
    return uvw;
}

Vector UVWGenBase::getUVWDerivBox(QuilContext& rc, bool* valid) {
    UVWResult r;
    computeCachedUVW(rc, r);
    *valid = r.valid;
    return uvwFootprintBox(r.basis, rc.dPdx, rc.dPdy);
}

Transform UVWGenBase::getUVWTransform(QuilContext& rc, bool* valid) {
    UVWResult r;
    computeCachedUVW(rc, r);
    *valid = r.valid;
    // The offset is the uvw at the reference point, so the transform applies to positions relative
    // to that point.
    return Transform(r.basis, r.uvw);
}

void UVWGenBase::computeCachedUVW(QuilContext& rc, UVWResult& r) {
    if (findCachedUVW(rc, r)) return;
    r.valid = true;
    if (!source) {
        r.valid = false;
        return;
    }
    source->computeBaseUVW(r, rc, &r.valid);
    // applyCommonParams starts its own flag at true, so running it on an invalid raw result could
    // turn that result valid. The invalid result is still stored, which saves computing it again.
    if (r.valid) applyCommonParams(rc, r);
    storeCachedUVW(rc, r);
}

bool UVWGenBase::findCachedUVW(const QuilContext& rc, UVWResult& r) const {
    if (rc.shadeStamp == 0) return false;
    const UVWCacheEntry* hit = cache.lookup(rc.threadIndex, rc.shadeIndex, rc.shadeStamp);
    if (!hit) return false;
    r = hit->result;
    return true;
}

void UVWGenBase::storeCachedUVW(const QuilContext& rc, const UVWResult& r) {
    if (rc.shadeStamp == 0) return;
    if (UVWCacheEntry* entry = cache.slot(rc.threadIndex, rc.shadeIndex)) {
        entry->stamp = rc.shadeStamp;
        entry->result = r;
    }
}

Transform UVWGenBase::initialTransform(QuilContext& rc) const {
    if (uvwTransformTex) return uvwTransformTex->getTexTransform(rc);
    return sampledUVWTransform(rc);
}

Transform UVWGenBase::sampledUVWTransform(const QuilContext& rc) const {
    if (sampleTransforms) {
        // floor(n t) clamped to the samples; a NaN time counts as the first sample.
        const double slot = std::floor(double(sampleCount) * rc.motionTime);
        int i = 0;
        // Clamped before the conversion, so an out-of-range time is never cast to int. With 4
        // samples, time 0.6 gives floor(2.4) = 2, and time 1 gives 4, clamped to 3. A NaN fails
        // both comparisons and leaves 0.
        if (slot >= double(sampleCount - 1)) i = sampleCount - 1;
        else if (slot > 0.0) i = int(slot);
        return sampleTransforms[i];
    }
    return uvwTransform.toTransform();
}

void transformUVWResult(const Transform& t, UVWResult& r) {
    // Basis vectors are rates of change, so the translation must not reach them.
    for (int i = 0; i < 3; i++) r.basis[i] = t.m * r.basis[i];
    r.uvw = t.m * r.uvw + t.offs;
}

void UVWGenBase::applyCommonParams(QuilContext& rc, UVWResult& r) {
    transformUVWResult(initialTransform(rc), r);
    bool valid = true;
    for (int i = 0; i < 3; i++) r.uvw[i] = wrapCropComponent(r.uvw[i], wrap[i], crop[i], coverage[i], wrapMode, valid);
    r.valid = valid;
    transformUVWResult(texTransform.toTransform(), r);
    if (duvwScale != 1.0f)
        for (int i = 0; i < 3; i++) r.basis[i] *= duvwScale;
    // The half-boundary wrap treats mirror like plain wrap, so the fold is made here; the integer
    // mode has already mirrored in wrapCropComponent. With an identity final transform, 0.7 wraps
    // to -0.3 and mirrors to 0.3.
    if (wrapMode == 0)
        for (int i = 0; i < 3; i++)
            if (wrap[i] == 2) r.uvw[i] = mirrorCentred(r.uvw[i]);
}

void UVWGenBase::renderBegin(QuilRenderer* renderer) {
    source = this;
    cache.reset(renderer);
}

void UVWGenBase::renderEnd(QuilRenderer* renderer) { cache.freeMem(); }

void UVWGenBase::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    // Results kept from the last frame were made with that frame's transform, so their stamps are
    // cleared.
    if (!cache.exists()) cache.build(renderer);
    else cache.clearStamps();
    if (!uvwTransformTex && renderer) readTransformSamples(renderer);
}

void UVWGenBase::frameEnd(QuilRenderer* renderer) {
    if (!uvwTransformTex) freeTransformSamples();
}

void UVWGenBase::freeTransformSamples() {
    delete[] sampleTransforms;
    // Null is what makes sampledUVWTransform use the single transform, and it lets this be called
    // again, as the destructor does after frameEnd.
    sampleTransforms = nullptr;
}

void UVWGenBase::readTransformSamples(QuilRenderer* renderer) {
    QuilFrameData* frame = renderer->getFrameData();
    const int n = determineMotionBlurSamples(renderer->getSequenceData(), requestedSamples);
    QuilPluginParameter* param = getParameter("uvw_transform");
    const bool objectTransform = getParameterList() && getParameterList()->isObjectTransform("uvw_transform");

    freeTransformSamples();
    sampleCount = n;
    if (!param) {
        uvwTransform.makeIdentity();
        return;
    }
    if (n == 1) {
        uvwTransform = param->getTraceTransform(0, frame->frameTime);
        if (objectTransform) uvwTransform.offs -= frame->originOffset;
        return;
    }
    sampleTransforms = new Transform[n];
    for (int i = 0; i < n; i++) {
        // Samples are evenly spaced and include both ends of the blur interval: 3 samples from 10
        // to 12 fall at 10, 11 and 12. The single-sample case has returned above, so n - 1 is not
        // zero.
        const double time = frame->blurStart + (double(i) / double(n - 1)) * (frame->blurEnd - frame->blurStart);
        Transform sample = param->getTraceTransform(0, time).toTransform();
        if (objectTransform) sample.offs = (TracePoint(sample.offs) - frame->originOffset).toVector();
        sampleTransforms[i] = sample;
    }
}
