/*
 * Turns a base UVW transform into a placed one, with a flag telling whether the point lies inside
 * the placed frame. Frame begin settles what the frame will use: which textures still count, how
 * many motion samples exist, and whether one precomputed matrix serves all points. At shading time
 * each query goes through the cache to computePlacedTransform, which fetches the base, resolves
 * the twelve values and moves the origin step by step. Coordinates and footprint are then derived
 * from that one transform. Render begin and end bracket the shared noise object and the cache.
 */
#include "textures/maya/placement/UVWGenMayaPlace2dTexture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/texture/FractalNoise.h"
#include "qutils/MappedSurface.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/ShaderSource.h"

namespace QUtils {

namespace {

using Place = UVWGenMayaPlace2dTexture;

// The placement values in record order, with their defaults.
struct ValueName {
    const char* name;
    float def;
};
// Indexed by Place::Value, so the order must follow that enum. The names are also the parameter
// names, and texName derives the texture parameters from them.
const ValueName valueNames[Place::VALUE_COUNT] = {
    {"coverage_u", 1.0f}, {"coverage_v", 1.0f},   {"translate_frame_u", 0.0f}, {"translate_frame_v", 0.0f},
    {"rotate_frame", 0.0f}, {"repeat_u", 1.0f},   {"repeat_v", 1.0f},          {"offset_u", 0.0f},
    {"offset_v", 0.0f},   {"rotate_uv", 0.0f},    {"noise_u", 0.0f},           {"noise_v", 0.0f},
};

std::string texName(int i) { return std::string(valueNames[i].name) + "_tex"; }

// Rotation by a about the w axis.
Matrix rotation(float s, float c) { return Matrix(Vector(c, s, 0.0f), Vector(-s, c, 0.0f), Vector(0.0f, 0.0f, 1.0f)); }

// x modulo 2, in [0, 2).
float mod2(float x) {
    // For 3.5 this leaves 1.5. For -0.5 truncation leaves -0.5, and the step below brings it to
    // 1.5, so odd tiles are recognised on both sides of 0.
    float m = x - std::trunc(x / 2.0f) * 2.0f;
    if (m < 0.0f) m += 2.0f;
    return m;
}

// Coverage and wrap of one coordinate; clears inside when the placed value leaves [0, 1].
float coverAndWrap(float x, float coverage, int wrap, bool& inside) {
    if (coverage >= 1.0f) {
        const float placed = x / coverage;
        if (!wrap && (placed < 0.0f || placed > 1.0f)) inside = false;
        return placed;
    }
    // Wrapping comes before the division, so each unit tile holds one image with a gap after it.
    // With coverage 0.5, x = 1.3 gives 0.3 / 0.5 = 0.6 and is inside, while x = 1.8 gives 1.6 and
    // is outside.
    if (wrap) x -= std::floor(x);
    const float placed = x / coverage;
    if (placed < 0.0f || placed > 1.0f) inside = false;
    return placed;
}

// Flips the fraction and keeps the tile: 1.3 becomes 1.7.
float mirrored(float x) { return 1.0f - x + 2.0f * std::floor(x); }

// The guard matters because the constructor and frameBegin build a matrix without asking
// placesNothing first.
float scaleFactor(float repeat, float coverage) { return coverage > 1e-8f ? repeat / coverage : repeat; }

// A coverage near zero places nothing, nor does a placement value that is not finite.
bool placesNothing(const float* val) {
    for (int i = 0; i < Place::VALUE_COUNT; ++i)
        if (!std::isfinite(val[i])) return true;
    return std::fabs(val[Place::COVERAGE_U]) < 1e-7f || std::fabs(val[Place::COVERAGE_V]) < 1e-7f;
}

}  // namespace

UVWGenMayaPlace2dTextureParams::UVWGenMayaPlace2dTextureParams() {
    addParamInt("uvw_channel", 1);
    addParamTextureInt("uvw_channel_tex", -1,
                       "Used when more than one mesh has UV linking specified for this 2d placement. If present will "
                       "override uvw_channel.");
    addParamPlugin("uvwgen", TextureInterfaceIDs::UVWGen, -1,
                   "Optional UVWGen from which the initial uvw coordinates will be taken, instead of the surface point");
    for (int i = 0; i < Place::VALUE_COUNT; ++i) {
        addParamFloat(valueNames[i].name, valueNames[i].def);
        addParamTextureFloat(texName(i).c_str(), valueNames[i].def);
        // The switches sit between rotate_frame and repeat_u in the parameter list.
        if (i == Place::ROTATE_FRAME) {
            addParamBool("mirror_u", false);
            addParamBool("mirror_v", false);
            addParamBool("wrap_u", true);
            addParamBool("wrap_v", true);
            addParamBool("stagger", false);
        }
    }
    addParamInt("nsamples", 1, -1,
                "The number of parameter samples to take for motion blur. 0 means the global value. 1 means motion blur "
                "should be disabled for this plugin.");
}

UVWGenMayaPlace2dTexture::UVWGenMayaPlace2dTexture(QuilPluginDesc* desc) : QuilUVWGen(desc), samples(100) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("uvw_channel", &uvwChannel);
    params->setParamCache("uvw_channel_tex", &uvwChannelTex);
    params->setParamCache("uvwgen", &source);
    for (int i = 0; i < VALUE_COUNT; ++i) {
        // Neither array has an initialiser in the class, and the frameTransform call at the end of
        // this constructor reads the values.
        placement.value[i] = valueNames[i].def;
        valueTex[i] = nullptr;
        params->setParamCache(valueNames[i].name, &placement.value[i]);
        params->setParamCache(texName(i).c_str(), &valueTex[i]);
    }
    params->setParamCache("mirror_u", &mirrorU);
    params->setParamCache("mirror_v", &mirrorV);
    params->setParamCache("wrap_u", &wrapU);
    params->setParamCache("wrap_v", &wrapV);
    params->setParamCache("stagger", &stagger);
    params->setParamCache("nsamples", &nsamples);
    frame = frameTransform(placement);
}

PluginInterface* UVWGenMayaPlace2dTexture::getInterface(InterfaceID id) {
    // The class has two interface bases; the cast hands out the address of the RTTexInterface
    // part.
    if (id == TextureInterfaceIDs::RTTex) return static_cast<RTTexInterface*>(this);
    return QuilUVWGen::getInterface(id);
}

// Angles are in radians. The product applies the frame rotation first, then the scale, then the UV
// rotation, the same order in which computePlacedTransform moves the origin; a change to one needs
// the same change in the other. Repeat 2 with coverage 0.5 scales by 4.
UVWGenMayaPlace2dTexture::FrameTransform UVWGenMayaPlace2dTexture::frameTransform(const Placement& p) {
    FrameTransform f;
    f.sinFrame = std::sin(p.value[ROTATE_FRAME]);
    f.cosFrame = std::cos(p.value[ROTATE_FRAME]);
    f.sinUV = std::sin(p.value[ROTATE_UV]);
    f.cosUV = std::cos(p.value[ROTATE_UV]);
    Matrix scale(1.0f);
    scale.f[0].x = scaleFactor(p.value[REPEAT_U], p.value[COVERAGE_U]);
    scale.f[1].y = scaleFactor(p.value[REPEAT_V], p.value[COVERAGE_V]);
    f.g = rotation(f.sinUV, f.cosUV) * scale * rotation(f.sinFrame, f.cosFrame);
    return f;
}

// --- The placed transform ---------------------------------------------------------------------

Transform UVWGenMayaPlace2dTexture::placedTransform(QuilContext& rc, bool& inside) {
    // A stamp of 0 or the no-cache flag bypasses the cache for both reading and writing.
    const bool cached = cache.exists() && rc.shadeStamp != 0 && !(rc.rayFlags & QuilContext::RAY_NO_CACHE);
    if (cached) {
        if (const CacheEntry* hit = cache.lookup(rc.threadIndex, rc.shadeIndex, rc.shadeStamp)) {
            inside = hit->inside != 0;
            return hit->result;
        }
    }
    const Transform t = computePlacedTransform(rc, inside);
    if (cached) {
        if (CacheEntry* entry = cache.slot(rc.threadIndex, rc.shadeIndex)) {
            entry->stamp = rc.shadeStamp;
            entry->result = t;
            // The flag is stored with the transform because a hit must restore both, including
            // results that lie outside.
            entry->inside = inside;
        }
    }
    return t;
}

// A connected generator comes first, then the surface's map channel, then the identity. Only the
// generator can clear the flag.
Transform UVWGenMayaPlace2dTexture::baseTransform(QuilContext& rc, bool& inside) {
    inside = true;
    if (source) return source->getUVWTransform(rc, &inside);
    if (auto* surface = static_cast<MappedSurface*>(PluginBase::getInterface(rc.shadeData, MappedSurfaceID))) {
        const int channel = uvwChannelTex ? uvwChannelTex->getTexInt(rc) : uvwChannel;
        return surface->getUVWTransform(rc, channel);
    }
    return Transform(1);
}

void UVWGenMayaPlace2dTexture::evaluateTextures(QuilContext& rc, Placement& p) const {
    // Slots without a texture keep the value already in p, be it the plain one or the motion
    // blend.
    for (int i = 0; i < VALUE_COUNT; ++i)
        if (valueTex[i]) p.value[i] = valueTex[i]->getTexFloat(rc);
}

UVWGenMayaPlace2dTexture::Placement UVWGenMayaPlace2dTexture::placementAt(QuilContext& rc) {
    if (sampleCount < 2) {
        Placement p = placement;
        if (!constant) evaluateTextures(rc, p);
        return p;
    }
    const double t = rc.motionTime * (sampleCount - 1);
    int i = int(std::floor(t));
    // Keeps i + 1 within the samples. With 3 samples, time 0.75 gives t = 1.5, so samples 1 and 2
    // are mixed half and half; time 1 gives t = 2, which is clamped to i = 1 with f = 1, the last
    // sample exactly.
    i = i < 0 ? 0 : (i > sampleCount - 2 ? sampleCount - 2 : i);
    const float f = float(t - i);
    const Placement& a = samples[i];
    const Placement& b = samples[i + 1];
    Placement p;
    for (int k = 0; k < VALUE_COUNT; ++k) p.value[k] = (1.0f - f) * a.value[k] + f * b.value[k];
    // A connected value is the same at both samples: the texture's at the context.
    if (!constant) evaluateTextures(rc, p);
    return p;
}

// Needs a noise object, so the caller tests for one first. The sum is divided by its norm, and a
// norm of 0 yields 0.
double UVWGenMayaPlace2dTexture::fractalNoise(double x, double y, double z) const {
    const bool absolute = noiseParams.inflection != 0;
    const int type = noiseParams.noiseType;
    const FractalSum s = fractalSum(noiseParams, 1.0, type >= 1 && type <= 3, PerlinNoise::magnitudeBound, [&](double f) {
        const double n = noise->noise(noiseParams, x * f, y * f, z * f);
        return absolute ? std::fabs(n) : n;
    });
    const double result = s.norm > 0.0 ? s.sum / s.norm : 0.0;
    return type == 2 || absolute ? std::fabs(result) : result;
}

Transform UVWGenMayaPlace2dTexture::computePlacedTransform(QuilContext& rc, bool& inside) {
    const Transform base = baseTransform(rc, inside);
    // Without a valid base nothing is placed, and the base is handed back as it came.
    if (!inside) return base;

    const Placement p = placementAt(rc);
    const float* val = p.value;
    if (placesNothing(val)) {
        inside = false;
        return base;
    }
    // The precomputed matrix holds only when no texture and no motion sample can change the values
    // from point to point.
    const FrameTransform f = sampleCount < 2 && constant ? frame : frameTransform(p);

    const float u0 = base.offs.x, v0 = base.offs.y;
    float nu = 0.0f, nv = 0.0f;
    if (noise) {
        if (val[NOISE_U] > 1e-8f) nu = float(fractalNoise(17.0 * u0, 17.0 * v0, 0.0));
        // The third coordinate of 1 reads another slice of the noise, so u and v are displaced
        // differently.
        if (val[NOISE_V] > 1e-8f) nv = float(fractalNoise(17.0 * u0, 17.0 * v0, 1.0));
    }

    // The frame: rotated about its centre, then translated.
    const float uc = u0 + val[NOISE_U] * 3.0f * nu - 0.5f;
    const float vc = v0 + val[NOISE_V] * 3.0f * nv - 0.5f;
    // Translation is subtracted because the point moves, not the image: with 0.25, the point at
    // 0.75 reads what was at 0.5.
    const float u1 = f.cosFrame * uc - f.sinFrame * vc + 0.5f - val[TRANSLATE_FRAME_U];
    const float v1 = f.sinFrame * uc + f.cosFrame * vc + 0.5f - val[TRANSLATE_FRAME_V];

    const float u2 = coverAndWrap(u1, val[COVERAGE_U], wrapU, inside);
    const float v2 = coverAndWrap(v1, val[COVERAGE_V], wrapV, inside);

    float u3 = u2 * val[REPEAT_U] + val[OFFSET_U];
    float v3 = v2 * val[REPEAT_V] + val[OFFSET_V];
    if (mod2(v3) > 1.0f) {
        // Stagger has to come before the u mirror, because the shift can change the tile. At u3 =
        // 0.7 in an odd row it gives 1.2, which mirror_u then turns into 1.8; unshifted, 0.7 would
        // not be mirrored.
        if (stagger) u3 += 0.5f;
        if (mirrorV) v3 = mirrored(v3);
    }
    if (mirrorU && mod2(u3) > 1.0f) u3 = mirrored(u3);

    // The pivot is the centre of the first tile, (0.5, 0.5), whichever tile the point is in.
    const float u4 = f.cosUV * (u3 - 0.5f) - f.sinUV * (v3 - 0.5f) + 0.5f;
    const float v4 = f.sinUV * (u3 - 0.5f) + f.cosUV * (v3 - 0.5f) + 0.5f;
    // Translations and offsets cancel in the difference between two points, so they move the
    // origin and stay out of the matrix. The third coordinate of the origin passes through
    // unchanged.
    return Transform(f.g * base.m, Vector(u4, v4, base.offs.z));
}

// --- UVW generator interface -------------------------------------------------------------------

Transform UVWGenMayaPlace2dTexture::getUVWTransform(QuilContext& rc, bool* valid) {
    bool inside = true;
    const Transform t = placedTransform(rc, inside);
    // Callers may pass null when they don't need the flag.
    if (valid) *valid = inside;
    return t;
}

Vector UVWGenMayaPlace2dTexture::getUVW(QuilContext& rc, bool* valid) {
    const Transform t = getUVWTransform(rc, valid);
    // The transform is relative to uvwRefPoint: at that point the result is just the origin. The
    // products are summed in double and rounded once.
    const double d[3] = {rc.shadePoint.x - rc.uvwRefPoint.x, rc.shadePoint.y - rc.uvwRefPoint.y,
                         rc.shadePoint.z - rc.uvwRefPoint.z};
    Vector uvw;
    for (int k = 0; k < 3; ++k)
        uvw[k] = float(double(t.m.f[0][k]) * d[0] + double(t.m.f[1][k]) * d[1] + double(t.m.f[2][k]) * d[2] +
                       double(t.offs[k]));
    return uvw;
}

Vector UVWGenMayaPlace2dTexture::getUVWDerivBox(QuilContext& rc, bool* valid) {
    const Transform t = getUVWTransform(rc, valid);
    const Vector e1 = t.m * rc.dPdx;
    const Vector e2 = t.m * rc.dPdy;
    Vector box;
    // The extent of 0, e1 and e2 along each axis, never negative: 0.2 and -0.1 give 0.3, while 0.2
    // and 0.1 give 0.2. The origin plays no part in a size.
    for (int k = 0; k < 3; ++k)
        box[k] = std::fmax(0.0f, std::fmax(e1[k], e2[k])) - std::fmin(0.0f, std::fmin(e1[k], e2[k]));
    return box;
}

int UVWGenMayaPlace2dTexture::queryMapChannel(QuilContext& rc, MapChannelQuery* object, int kind, void* data) {
    // Asks with the plain channel number; a channel texture is not consulted here.
    return object ? object->queryChannel(rc, uvwChannel, kind, data) : 0;
}

// --- GPU path -----------------------------------------------------------------------------------

int UVWGenMayaPlace2dTexture::getSource(const char*, const char*, const char* target, ShaderSource& source,
                                        OCLData&) {
    // The target may be null, so it is tested before the comparison.
    if (target && std::strcmp(target, "MaterialDescriptor") == 0) {
        source.printf("wrap %d,%d,0\n", wrapU ? 1 : 0, wrapV ? 1 : 0);
        source.printf("crop 0,0,0\n");
        source.printf("map_channel %i\n", uvwChannel);
        return 1;
    }
    source.printf("//TODO: ADD SOURCE GENERATION FOR MULTI KERNEL MODE!\n");
    std::printf("UVWGenMayaPlace2dTexture: NO SOURCE IS GENERATED FOR MULTI-KERNEL MODE!\n");
    std::fflush(stdout);
    return 0;
}

// --- Render and frame ---------------------------------------------------------------------------

void UVWGenMayaPlace2dTexture::renderBegin(QuilRenderer* renderer) {
    cache.reset(renderer);
    // Paired with the release in renderEnd. Until this has run the pointer is null and placement
    // goes on without noise.
    noise = NoiseInterface::acquireShared(renderer);
    noiseParams.amplitude_ratio = 0.606f;
    noiseParams.frequency_ratio = 1.5f;
    noiseParams.octaves = 6;
    // Reset here and not per frame, which limits the cap warning to one a render.
    cappedWarned = false;
}

void UVWGenMayaPlace2dTexture::renderEnd(QuilRenderer* renderer) {
    cache.freeMem();
    if (noise) NoiseInterface::releaseShared(renderer, noise);
    noise = nullptr;
}

void UVWGenMayaPlace2dTexture::dropUnsetTextures() {
    // An unset float texture with a default would bind a constant of the default, which would
    // then stand in for the plain value: only a texture the scene gave overrides it.
    const QuilParameterList* params = getParameterList();
    for (int i = 0; i < VALUE_COUNT; ++i)
        if (valueTex[i] && !params->isParamSet(texName(i).c_str())) valueTex[i] = nullptr;
}

void UVWGenMayaPlace2dTexture::readMotionSamples(QuilRenderer* renderer) {
    QuilSequenceData* sequence = renderer->getSequenceData();
    // Only 0 asks for the renderer's count; a negative count is one sample, as 1 is.
    int n = determineMotionBlurSamples(sequence, nsamples < 0 ? 1 : nsamples);
    if (n > maxMotionSamples) {
        if (!cappedWarned && sequence->progress)
            sequence->progress->warning("[UVWGenMayaPlace2dTexture] %d motion samples asked for; %d are taken.\n", n,
                                        maxMotionSamples);
        cappedWarned = true;
        n = maxMotionSamples;
    }
    // Set before the early return, since placementAt chooses its path by this count.
    sampleCount = n;
    if (n < 2) return;

    const QuilFrameData* frameData = renderer->getFrameData();
    samples.setCount(n, true);
    for (int i = 0; i < n; ++i) {
        // The first sample falls on blurStart and the last on blurEnd; n is at least 2 here, so
        // the divisor is not 0. Three samples over 0 to 1 are taken at 0, 0.5 and 1.
        const double time = frameData->blurStart + double(i) / double(n - 1) * (frameData->blurEnd - frameData->blurStart);
        for (int k = 0; k < VALUE_COUNT; ++k) {
            QuilPluginParameter* param = getParameter(valueNames[k].name);
            samples[i].value[k] = param ? param->getFloat(0, time) : valueNames[k].def;
        }
    }
    // A value that moves over the interval takes its samples this frame, not its texture.
    for (int k = 0; k < VALUE_COUNT; ++k)
        for (int i = 1; i < n; ++i)
            if (samples[i].value[k] != samples[i - 1].value[k]) {
                // Otherwise evaluateTextures would overwrite the blended value with the texture's.
                valueTex[k] = nullptr;
                break;
            }
}

void UVWGenMayaPlace2dTexture::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    dropUnsetTextures();
    if (!cache.exists()) cache.build(renderer);
    else cache.clearStamps();
    // Holds for a null renderer too, when no samples are read.
    sampleCount = 1;
    if (renderer) readMotionSamples(renderer);
    frame = frameTransform(placement);
    // Worked out last, because dropUnsetTextures and readMotionSamples may both clear texture
    // slots.
    constant = true;
    for (TextureFloatInterface* tex : valueTex)
        if (tex) constant = false;
}

void UVWGenMayaPlace2dTexture::frameEnd(QuilRenderer*) {
    // Nothing reads the freed records until the next frame begin reads them again.
    samples.freeMem();
    // Has to go with the freeing above: a count of 2 or more would send placementAt into the
    // emptied table.
    sampleCount = 1;
}

}  // namespace QUtils
