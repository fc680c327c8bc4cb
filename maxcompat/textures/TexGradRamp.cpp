// "TexGradRamp": a gradient ramp over any number of keys (position, colour or colour texture,
// interpolation of the segment to the next key). A coordinate is derived from UV (or the normal,
// or another texture) in one of twelve shapes, optionally distorted by noise, and looked up in
// the keys, which frame begin builds and sorts.
#include "maxcompat/textures/TexGradRamp.h"

#include <cmath>

#include "framework/plugin/Table.h"
#include "maxcompat/textures/DistortionNoise.h"
#include "maxcompat/textures/TextureInputs.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// The interpolation code travels with its key when sortKeys reorders them, so a segment follows
// whichever key ends up at its lower end. The code of the highest key is not used for blending.
struct GradRampKey {
    float position;
    TextureInterface* texture;  // null: the constant colour
    AColor color;
    int interpolation;  // of the segment from this key to the next
};

// The order must match the numbers documented for "gradient_type", from 0 for FourCorner to 11 for
// Tartan, because evalGradient switches on the raw parameter value.
enum GradientType {
    FourCorner, Box, Diagonal, Lighting, Linear, Mapped, Normal, Pong, Radial, Spiral, Sweep, Tartan
};

const AColor transparentBlack() { return AColor(0.0f, 0.0f, 0.0f, 0.0f); }

// frameBegin builds the sorted key table once per frame, and shading then only reads it. For each
// sample evalGradient computes a noise offset and a shape coordinate, and passes them to lookup,
// or to pong or sweep, which find their segment geometrically. All three end in blend or keyColor.
class TexGradRamp : public MappedTexture {
public:
    // "positions", "colors" and "interpolation" are not bound here, because readKeys fetches them
    // element by element.
    explicit TexGradRamp(QuilPluginDesc* desc) : MappedTexture(desc, 4), keys(100) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("gradient_type", &gradientType);
        list->setParamCache("noise_type", &noiseType);
        list->setParamCache("noise_amount", &noiseAmount);
        list->setParamCache("noise_size", &noiseSize);
        list->setParamCache("noise_levels", &noiseLevels);
        list->setParamCache("noise_phase", &noisePhase);
        list->setParamCache("noise_treshold_low", &noiseLow);
        list->setParamCache("noise_treshold_high", &noiseHigh);
        list->setParamCache("noise_smooth", &noiseSmooth);
        list->setParamCache("texture_map", &textureMap);
        list->setParamCache("alpha_from_intensity", &alphaFromIntensity);
    }

    void frameBegin(QuilRenderer* renderer) override;

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override { return evalGradient(rc, uvw.x, uvw.y); }
    // The filter width is ignored, so a filtered request gets the same point sample as an
    // unfiltered one.
    AColor getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector&) override {
        return getColorAtUVW(rc, uvw);
    }
    void getColorRange(AColor& min, AColor& max) override;
    Vector getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) override {
        return computeBumpGradient(rc, uvw, duvw);
    }

private:
    void readKeys(double time);
    void sortKeys();
    AColor evalGradient(QuilContext& rc, double u, double v);
    float evalNoise(double u, double v);
    AColor keyColor(QuilContext& rc, int k) const;
    AColor blend(QuilContext& rc, int k, double f, double g) const;
    AColor lookup(QuilContext& rc, double t, double nv) const;
    AColor pong(QuilContext& rc, double u, double v, double nv) const;
    AColor sweep(QuilContext& rc, double u, double v, double nv) const;
    // The code of the last segment (read only with two keys or more).
    int lastCode() const { return numKeys >= 2 ? keys[numKeys - 2].interpolation : 0; }

    int gradientType = 0;
    int noiseType = 0;
    float noiseAmount = 0.0f;
    float noiseSize = 1.0f;
    float noiseLevels = 4.0f;
    float noisePhase = 0.0f;
    float noiseLow = 0.0f, noiseHigh = 0.0f;
    float noiseSmooth = 0.0f;
    int numKeys = 0;
    // Ascending by position once frameBegin has run; lookup, pong and sweep rely on that order.
    Table<GradRampKey> keys;
    TextureInterface* textureMap = nullptr;
    int alphaFromIntensity = 0;
    DistortionNoise noise;
    // Derived from noiseSize in frameBegin, so a changed size takes effect at the next frame
    // begin.
    float frequency = 20.0f;
};

// A missing parameter or a negative count becomes 0, so callers can use the result as a loop
// limit.
int elementCount(QuilPluginParameter* param, double time) {
    const int n = param ? param->getCount(time) : 0;
    return n > 0 ? n : 0;
}

void TexGradRamp::readKeys(double time) {
    QuilParameterList* list = getParameterList();
    QuilPluginParameter* colors = list->getParam("colors");
    QuilPluginParameter* positions = list->getParam("positions");
    QuilPluginParameter* interpolation = list->getParam("interpolation");
    const int nc = elementCount(colors, time), np = elementCount(positions, time);
    const int ni = elementCount(interpolation, time);
    // The shorter list decides: 3 colours with 2 positions give 2 keys. If either list is missing
    // the count is 0, and the loop that dereferences both does not run.
    numKeys = nc < np ? nc : np;
    keys.setCount(numKeys);
    for (int i = 0; i < numKeys; ++i) {
        GradRampKey& key = keys[i];
        PluginBase* object = colors->getObject(i, time);
        key.texture = colorTextureOf(object);  // a UVW generator is no colour texture
        // The constant colour is opaque. It is stored even for a textured key, but keyColor uses
        // it only when the texture is null.
        key.color = AColor(colors->getColor(i, time), 1.0f);
        key.position = positions->getFloat(i, time);
        // Codes apply per key only when there are at least as many as keys; otherwise element 0
        // serves every key. With 5 keys and 4 codes, all 5 take the first code. Without the
        // parameter the segments are linear.
        key.interpolation = interpolation ? interpolation->getInt(ni >= numKeys ? i : 0, time) : 1;
    }
}

// Selection sort: a later key displaces the candidate only when lower by more than 1e-6, so
// near-equal positions keep this order.
void TexGradRamp::sortKeys() {
    for (int i = 0; i < numKeys - 1; ++i) {
        int m = i;
        float b = keys[i].position;
        for (int j = i + 1; j < numKeys; ++j) {
            if (keys[j].position < b - 1e-6f) {
                m = j;
                b = keys[j].position;
            }
        }
        // The whole key is swapped, so texture, colour and interpolation stay with their position.
        const GradRampKey swap = keys[i];
        keys[i] = keys[m];
        keys[m] = swap;
    }
}

void TexGradRamp::frameBegin(QuilRenderer* renderer) {
    MappedTexture::frameBegin(renderer);
    // Without a renderer or frame data the lists are read at time 0.
    const double time = renderer && renderer->getFrameData() ? renderer->getFrameData()->frameTime : 0.0;
    // Reading must come before sorting, since readKeys refills the table in parameter order and
    // drops the order of the previous frame.
    readKeys(time);
    sortKeys();
    noise.prepare(renderer, "TexGradRamp", noiseType, noiseLevels, noiseLow, noiseHigh, noiseSmooth);
    frequency = DistortionNoise::frequencyOf(noiseSize);
}

// A key texture is evaluated with the caller's context, not with the gradient coordinate that
// selected the key.
AColor TexGradRamp::keyColor(QuilContext& rc, int k) const {
    const GradRampKey& key = keys[k];
    return key.texture ? key.texture->getTexColor(rc) : key.color;
}

// Keys k and k + 1 blended by key k's interpolation: f weighs the upper key, g the lower one.
AColor TexGradRamp::blend(QuilContext& rc, int k, double f, double g) const {
    double w0, w1;
    switch (keys[k].interpolation) {
        // Holds the lower key's colour across the whole segment, so the gradient jumps at the next
        // key.
        case 0: return keyColor(rc, k);
        // Codes 5 and 6 blend exactly as linear does.
        case 1:
        case 5:
        case 6: w0 = g, w1 = f; break;
        // Starts slowly and speeds up towards the upper key: at f = 0.5 the weights are 0.75 lower
        // and 0.25 upper.
        case 2: w0 = 1.0 - f * f, w1 = f * f; break;
        // The mirror of code 2, fast at first: at g = 0.5 the weights are 0.25 lower and 0.75
        // upper.
        case 3: w0 = g * g, w1 = 1.0 - g * g; break;
        case 4: {
            // Smoothstep, flat at both keys: f = 0.25 gives s = 0.0625 * 2.5 = 0.15625.
            const double s = f * f * (3.0 - 2.0 * f);
            w0 = 1.0 - s, w1 = s;
            break;
        }
        default: return transparentBlack();
    }
    return keyColor(rc, k) * float(w0) + keyColor(rc, k + 1) * float(w1);
}

AColor TexGradRamp::lookup(QuilContext& rc, double t, double nv) const {
    if (numKeys == 0) return transparentBlack();
    if (numKeys == 1) return keyColor(rc, 0);
    t = t + nv;
    // Noise can push t past 1. When the last segment is a constant step the ramp repeats, so 1.25
    // becomes 0.25; otherwise t stays and runs into the last key below. Exactly 1 does not wrap.
    if (t > 1.0 && lastCode() == 0) t = t - std::floor(float(t));
    // Finds the first key at or above t. With keys at 0, 0.5 and 1, t = 0.6 stops at i = 2, and
    // the segment from 0.5 to 1 is blended with f = 0.2 and g = 0.8.
    int i = 0;
    while (i < numKeys && !(keys[i].position >= t)) ++i;
    // Outside the keys the nearest end key's colour is held, with no extrapolation.
    if (i == 0) return keyColor(rc, 0);
    if (i == numKeys) return keyColor(rc, numKeys - 1);
    // The search guarantees pk < t <= pi, so the segment has a width above zero even when other
    // keys share a position.
    const double pk = keys[i - 1].position, pi = keys[i].position;
    return blend(rc, i - 1, (t - pk) / (pi - pk), (pi - t) / (pi - pk));
}

AColor TexGradRamp::pong(QuilContext& rc, double u, double v, double nv) const {
    if (numKeys == 0) return transparentBlack();
    if (numKeys == 1) return keyColor(rc, 0);
    // The shape is a fan of rays from the corner u = v = 0. Points with v > u are folded over the
    // diagonal, which swaps u and v, so s below is the smaller coordinate over the larger: 0 along
    // the two axes and 1 on the diagonal.
    double x = 1.0 - u, y = v;
    if (x + y > 1.0) {
        const double x0 = x;
        x = 1.0 - y;
        y = float(1.0 - x0);
    }
    // At the tile corner u = v = 0 the ratio is 0 / 0; its limit along v = 0 is 0.
    double s = double(float(1.0 - x > 0.0 ? y / (1.0 - x) : 0.0)) + nv;
    if (s > 1.0 && lastCode() != 0) s = 1.0;
    // For a key above 0, the test c < x amounts to s > position, so the loop picks the highest key
    // below s. With u = 0.8, v = 0.48 and keys 0, 0.5 and 1, s is 0.6 and q is 0.48; the c values
    // 0.04 for key 0.5 and 0.52 for key 1 are compared with x = 0.2, and key 0.5 wins.
    const float q = float((1.0 - x) * s);
    float best = -1e18f;
    // A key at position 0 divides by zero and its c fails the test, so starting at index 0 is what
    // lets such a first key be chosen.
    int k = 0;
    for (int i = 0; i < numKeys; ++i) {
        const float c = 1.0f - (1.0f / keys[i].position) * q;
        if (c > best && c < x) {
            best = c;
            k = i;
        }
    }
    // The last key has no successor, so this must return before keys[k + 1] is read.
    if (k == numKeys - 1) return keyColor(rc, k);
    const float span = keys[k + 1].position - keys[k].position;
    // Two keys at one position leave no segment to blend over.
    if (span == 0.0f) return keyColor(rc, k);
    const float below = float(s - keys[k].position), above = float(keys[k + 1].position - s);
    return blend(rc, k, double(below) / span, double(above) / span);
}

AColor TexGradRamp::sweep(QuilContext& rc, double u, double v, double nv) const {
    if (numKeys == 0) return transparentBlack();
    if (numKeys == 1) return keyColor(rc, 0);
    const float halfPi = 1.5707964f;
    const float uf = 1.0f - (1.0f - float(u)), vf = float(v);
    // At the tile corner u = v = 0 the ratio is 0 / 0; its limit along u = 0 is 0.
    float theta = std::atan(float(nv)) + std::atan(uf == 0.0f && vf == 0.0f ? 0.0f : uf / vf);
    // At or past a right angle the tangent blows up or changes sign. The angle is therefore held
    // 0.0001 short of it, where the tangent is about 10000, unless the last segment is a constant
    // step.
    if (theta >= halfPi && lastCode() != 0) theta = 1.5706964f;
    // Key positions map to angles from 0 to a right angle, and c < vf selects keys whose angle
    // lies below theta. With u = 0.5, v = 0.25 and keys 0, 0.5 and 1, theta is atan(2) = 1.107 and
    // w is 1.5; key 0.5 gives c = -0.5 and is chosen, and the blend gets f of about 0.41.
    const float w = float((1.0 - v) * std::tan(theta));
    float best = -1e18f;
    int k = 0;
    for (int i = 0; i < numKeys; ++i) {
        const float c = 1.0f - w / std::tan(keys[i].position * halfPi);
        if (c > best && c < vf) {
            best = c;
            k = i;
        }
    }
    if (k == numKeys - 1) return keyColor(rc, k);
    // Brings an angle past the right angle back into the range of atan, to match the tangent used
    // in the search.
    const float thetaPrime = std::atan(std::tan(theta));
    const float ak = keys[k].position * halfPi, ak1 = keys[k + 1].position * halfPi;
    const float span = ak1 - ak;
    if (span == 0.0f) return keyColor(rc, k);
    return blend(rc, k, double(thetaPrime - ak) / span, double(ak1 - thetaPrime) / span);
}

// The phase is the third noise coordinate, so animating it changes the pattern without sliding it
// across the surface.
float TexGradRamp::evalNoise(double u, double v) {
    const Vector p(float(u) * frequency, float(v) * frequency, noisePhase);
    return noise.eval(getNoise(), p);
}

AColor TexGradRamp::evalGradient(QuilContext& rc, double u, double v) {
    // The noise shifts the position along the ramp, not u and v themselves. An amount of 0 skips
    // the evaluation.
    const double nv = noiseAmount != 0.0f ? double(noiseAmount * evalNoise(u, v)) : 0.0;
    // Distances from the tile centre scaled to 0 at the centre and 1 at the edges: u = 0.75 gives
    // a = 0.5.
    const float a = float(2.0 * std::fabs(u - 0.5)), b = float(2.0 * std::fabs(v - 0.5));
    switch (gradientType) {
        case FourCorner: return lookup(rc, float(u * u), nv);
        case Box: return lookup(rc, a > b ? a : b, nv);
        case Diagonal: {
            double t = 1.4142135381698608 * std::fabs(v - u);
            // The scaled distance reaches 1.414 at two corners. What lies beyond 1 holds the
            // ramp's end, or restarts at 0 when the last segment is a constant step. This happens
            // before noise is added.
            if (t > 1.0) t = lastCode() != 0 ? 1.0 : 0.0;
            return lookup(rc, t, nv);
        }
        case Linear: return lookup(rc, u, nv);
        case Mapped:
            if (!textureMap) return transparentBlack();
            return lookup(rc, intensity(textureMap->getTexColor(rc)), nv);
        case Normal: {
            const Vector& n = rc.bumpedNormal;
            const Vector& d = rc.rayDir;
            // With unit vectors this is 1 where the surface faces the ray and 0 at grazing angles.
            return lookup(rc, -(double(n.x) * d.x + double(n.y) * d.y + double(n.z) * d.z), nv);
        }
        case Pong: return pong(rc, u, v, nv);
        case Radial: {
            float r = float(std::sqrt(double(a) * a + double(b) * b));
            if (r > 1.0f) r = lastCode() != 0 ? 1.0f : 0.0f;
            return lookup(rc, r, nv);
        }
        case Spiral: {
            const float pi = 3.14159265f;
            // Turns the angle about the tile centre into 0 to 1: u = 0.5, v = 0 gives 0.5, and u =
            // 1, v = 0.5 gives 0.75.
            return lookup(rc, std::atan2(float(u - 0.5), float(0.5 - v)) * 0.5f / pi + 0.5f, nv);
        }
        case Sweep: return sweep(rc, u, v, nv);
        case Tartan: {
            // A triangle wave, 0 at the tile edges and 1 in the middle: 0.25 and 0.75 both give
            // 0.5. Taking the larger of the two puts the ramp's end on both centre lines.
            const double a2 = u > 0.5 ? 2.0 * (1.0 - u) : 2.0 * u;
            const double b2 = v > 0.5 ? 2.0 * (1.0 - v) : 2.0 * v;
            return lookup(rc, a2 > b2 ? a2 : b2, nv);
        }
        default: return transparentBlack();  // lighting and unknown types
    }
}

void TexGradRamp::getColorRange(AColor& min, AColor& max) {
    // Starts inverted so that the first bounds merged in replace both ends.
    min = AColor(1e18f, 1e18f, 1e18f, 1e18f);
    max = AColor(-1e18f, -1e18f, -1e18f, -1e18f);
    for (int k = 0; k < numKeys; ++k) {
        if (!keys[k].texture) continue;
        AColor lo, hi;
        keys[k].texture->getTexColorBounds(lo, hi);
        // Done before the merge, so the combined alpha range is built from the intensities.
        if (alphaFromIntensity) {
            lo.alpha = intensity(lo);
            hi.alpha = intensity(hi);
        }
        for (int i = 0; i < 4; ++i) {
            channel(min, i) = min2(channel(min, i), channel(lo, i));
            channel(max, i) = max2(channel(max, i), channel(hi, i));
        }
    }
}

}  // namespace

TexGradRampDesc::TexGradRampDesc()
    : MaxPluginDesc(200806241, "TexGradRamp", MaxInterfaceSet::ColorTexture), params(0) {
    params.addParamFloat("positions", 0.5f, PARAM_SINGLE, "positions of the given colors");
    params.addParamTexture("colors", PARAM_LIST, "the given colors");
    params.addParamTexture("texture_map", PARAM_SINGLE, "the texture used for mapped gradient ramp");
    params.addParamInt("gradient_type", 0, PARAM_SINGLE,
                       "0:four corner, 1:box, 2:diagonal, 3:lighting, 4:linear, 5:mapped, 6:normal, 7:pong, "
                       "8:radial, 9:spiral, 10:sweep, 11:tartan");
    // The codes are the case labels in blend, so a new one needs a case there or its segments turn
    // transparent black.
    params.addParamInt("interpolation", 1, PARAM_SINGLE,
                       "0:none, 1:linear, 2:expUp, 3:expDown, 4:smooth, 5:bump, 6:spike");
    params.addParamFloat("noise_amount", 0.0f, PARAM_SINGLE, "Distortion noise amount");
    params.addParamInt("noise_type", 0, PARAM_SINGLE, "0:regular, 1:fractal, 2:turbulence");
    params.addParamFloat("noise_size", 1.0f, PARAM_SINGLE, "default = 1.0");
    params.addParamFloat("noise_phase", 0.0f, PARAM_SINGLE, "default = 0.0");
    params.addParamFloat("noise_levels", 4.0f, PARAM_SINGLE, "default = 4.0");
    params.addParamFloat("noise_treshold_low", 0.0f, PARAM_SINGLE, "default = 0.0f");
    params.addParamFloat("noise_treshold_high", 0.0f, PARAM_SINGLE, "default = 1.0f");
    params.addParamFloat("noise_smooth", 0.0f, PARAM_SINGLE, "default = 0.0f");
    publish(params);
}

Plugin* TexGradRampDesc::newPlugin(PluginBase*) { return new TexGradRamp(this); }
