/*
 * Evaluates a curve through keys whose values are floats or colours, each constant or textured.
 * build copies the parameter lists into keys and sorts them by position; eval, shared by the float
 * and colour entry points, finds the segment around x and blends its ends by the type of the left
 * key. The keys keep only pointers to the textures, which are called during evaluation and when a
 * range is widened. The bool given to build decides which kind of value is filled in, so it must
 * agree with the evaluation used afterwards.
 */
#include "textures/single/remap/RemapCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qutils/TextureInterfaces.h"
#include "textures/single/common/PositionSort.h"

using namespace QUtils;

namespace {

const float pi = 3.1415927f;

// The interface of kind id that element i of a list holds: the published output the element
// names when it is of that kind, else the referenced plug-in's interface. Lists of plain values
// hold no plug-ins.
PluginInterface* elementTexture(QuilPluginParameter* values, int i, double t, InterfaceID id) {
    PluginInterface* output = nullptr;
    PluginBase* plugin = values->getObject(i, t, &output);
    // The plug-in is asked only when the element names no output. For float textures, a named
    // output of another kind gives null, and the key then uses its constant.
    if (!output) output = PluginBase::getInterface(plugin, id);
    if (id == TextureInterfaceIDs::Texture) return asColorTexture(output);
    return output && output->getInterfaceID() == id ? output : nullptr;
}

// The unused pointer only selects the overload by type; eval passes null for it.
float keyValue(const RemapKey& k, QuilContext& rc, float*) { return k.floatTex ? k.floatTex->getTexFloat(rc) : k.value; }
AColor keyValue(const RemapKey& k, QuilContext& rc, AColor*) { return k.colorTex ? k.colorTex->getTexColor(rc) : k.color; }

float lane(float v, int) { return v; }
// Lanes 0 to 2 are the colour channels and 3 is alpha, so eval can treat floats and colours with
// the same loops.
float lane(const AColor& v, int i) { return i < 3 ? v.color[i] : v.alpha; }
void setLane(float& v, int, float x) { v = x; }
void setLane(AColor& v, int i, float x) { (i < 3 ? v.color[i] : v.alpha) = x; }
int lanes(float*) { return 1; }
int lanes(AColor*) { return 4; }

float emptyCurve(float*) { return 0.0f; }
// An empty colour curve is black but opaque.
AColor emptyCurve(AColor*) { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }

// Cubic Hermite step of a spline segment for one channel.
float hermite(float v0, float v1, float m0, float m1, float e) {
    const float delta = v1 - v0;
    // Gives v0 at e = 0 and v1 at e = 1. The slopes m0 and m1 are per segment, not per unit of x.
    return v0 + e * (m0 + e * (3.0f * delta - 2.0f * m0 - m1 + e * (m0 + m1 - 2.0f * delta)));
}

}  // namespace

void RemapCurve::build(QuilPluginParameter* positions, QuilPluginParameter* values, QuilPluginParameter* types,
                       bool colorCurve, double t) {
    // A missing list leaves the curve empty; otherwise the shortest list sets the number of keys.
    int n = 0;
    if (positions && values && types)
        n = std::max(0, std::min(positions->getCount(t), std::min(values->getCount(t), types->getCount(t))));
    keys.setCount(n);
    // Clears both texture pointers, because the loop fills only the one for its kind and keyValue
    // tests them for null.
    if (n > 0) std::memset(static_cast<void*>(keys.data()), 0, sizeof(RemapKey) * size_t(n));
    for (int i = 0; i < n; ++i) {
        RemapKey& k = keys[i];
        k.position = positions->getFloat(i, t);
        k.type = types->getInt(i, t);
        if (colorCurve) {
            k.color = values->getAColor(i, t);
            k.colorTex = static_cast<TextureInterface*>(elementTexture(values, i, t, TextureInterfaceIDs::Texture));
        } else {
            k.value = values->getFloat(i, t);
            k.floatTex = static_cast<TextureFloatInterface*>(elementTexture(values, i, t, TextureInterfaceIDs::TextureFloat));
        }
    }
    // The search and the divisions in eval rely on ascending positions.
    sortByPosition(keys.data(), n, [](const RemapKey& k) { return k.position; });
}

template <class Value>
Value RemapCurve::eval(QuilContext& rc, float x) const {
    Value* tag = nullptr;
    const int n = keys.count();
    if (n == 0) return emptyCurve(tag);
    // Finds the first key at or beyond x; a NaN x ends at the last key. Past the two end checks
    // left.position < x <= w, so d is positive even with duplicate positions.
    int i = 0;
    while (i < n && !(keys[i].position >= x)) ++i;
    if (i == 0) return keyValue(keys[0], rc, tag);
    if (i == n) return keyValue(keys[n - 1], rc, tag);

    const RemapKey& left = keys[i - 1];
    const float u = left.position, w = keys[i].position;
    const float d = w - u;
    const float e = (x - u) / d;
    const Value v0 = keyValue(left, rc, tag);
    // Returns before the right key's texture is evaluated. The left value holds up to and
    // including the next position.
    if (left.type == REMAP_HOLD) return v0;
    const Value v1 = keyValue(keys[i], rc, tag);
    Value out = v0;
    if (left.type == REMAP_SMOOTH) {
        const float s = (1.0f - std::cos(e * pi)) * 0.5f;
        for (int c = 0; c < lanes(tag); ++c) setLane(out, c, lane(v0, c) * (1.0f - s) + lane(v1, c) * s);
        return out;
    }
    if (left.type == REMAP_SPLINE) {
        // At either end of the curve the missing neighbour is replaced by the segment's own end
        // and the slope is halved. With just two keys of values 0 and 1, both slopes are 0.5 and e
        // = 0.25 gives 0.203.
        const int p = i >= 2 ? i - 2 : i - 1;
        const float f0 = i >= 2 ? 1.0f : 0.5f;
        const float cSpan = w - keys[p].position;
        if (cSpan == 0.0f) return v0;
        const int next = i + 1 < n ? i + 1 : i;
        const float f1 = i + 1 < n ? 1.0f : 0.5f;
        const float gSpan = keys[next].position - u;
        if (gSpan == 0.0f) return v1;
        const Value vp = keyValue(keys[p], rc, tag);
        const Value vn = keyValue(keys[next], rc, tag);
        for (int c = 0; c < lanes(tag); ++c) {
            // The slope across both neighbours, rescaled by d to the length of this segment as
            // hermite expects.
            const float m0 = (lane(v1, c) - lane(vp, c)) * d / cSpan * f0;
            const float m1 = f1 * d * (lane(vn, c) - lane(v0, c)) / gSpan;
            setLane(out, c, hermite(lane(v0, c), lane(v1, c), m0, m1, e));
        }
        return out;
    }
    // Linear blending, also used for any type not handled above.
    for (int c = 0; c < lanes(tag); ++c) setLane(out, c, lane(v0, c) * (w - x) / d + lane(v1, c) * e);
    return out;
}

float RemapCurve::evalFloat(QuilContext& rc, float x) const { return eval<float>(rc, x); }
AColor RemapCurve::evalColor(QuilContext& rc, float x) const { return eval<AColor>(rc, x); }

// Only widens: the caller must supply starting bounds, and keys without a texture are skipped, so
// their constants have to be covered by those bounds.
void RemapCurve::widenFloatRange(float& lo, float& hi) const {
    for (int i = 0; i < keys.count(); ++i) {
        if (!keys[i].floatTex) continue;
        float kMin = 0.0f, kMax = 0.0f;
        keys[i].floatTex->getTexFloatBounds(kMin, kMax);
        lo = std::min(lo, kMin);
        hi = std::max(hi, kMax);
    }
}

void RemapCurve::widenColorRange(AColor& lo, AColor& hi) const {
    for (int i = 0; i < keys.count(); ++i) {
        if (!keys[i].colorTex) continue;
        AColor kMin, kMax;
        keys[i].colorTex->getTexColorBounds(kMin, kMax);
        // Alpha is widened along with the colour channels.
        for (int c = 0; c < 4; ++c) {
            setLane(lo, c, std::min(lane(lo, c), lane(kMin, c)));
            setLane(hi, c, std::max(lane(hi, c), lane(kMax, c)));
        }
    }
}
