/*
 * Builds ramps from plug-in parameter lists and evaluates them at a shading point. read() fills
 * and sorts the keys; evalColor and evalFloat then search them through one shared template, which
 * asks a key's texture for its value only when the segment found needs that key. The search relies
 * on ascending positions, so keys changed by other means must be sorted again before an
 * evaluation. rampInputWithoutLight supplies a position when there is no light direction to derive
 * it from.
 */
#include "materials/brdfs/ramp/Ramp.h"

#include <cmath>

#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

AColor keyValue(const ColorRampEntry& key, QuilContext& sc) {
    return key.texture ? key.texture->getTexColor(sc) : key.color;
}
float keyValue(const FloatRampEntry& key, QuilContext& sc) {
    return key.texture ? key.texture->getTexFloat(sc) : key.value;
}

// Only a colour texture (not a UVW generator, which answers the same ID) makes a textured
// colour key; anything else keeps the key's plain colour.
void readKeyValue(ColorRampEntry& key, QuilPluginParameter& values, int i, double t) {
    key.texture = colorTextureOf(values.getObject(i, t));
    key.color = values.getAColor(i, t);
}
void readKeyValue(FloatRampEntry& key, QuilPluginParameter& values, int i, double t) {
    key.texture = static_cast<TextureFloatInterface*>(
        PluginBase::getInterface(values.getObject(i, t), TextureInterfaceIDs::TextureFloat));
    key.value = values.getFloat(i, t);
}

int listCount(QuilPluginParameter* param, double t) {
    const int n = param ? param->getCount(t) : 0;
    return n > 0 ? n : 0;
}

// The segment from l (at pl) to r (at pr) at x, pl < x <= pr.
template <class V>
V segmentValue(int interpolation, const V& l, const V& r, float x, float pl, float pr) {
    // The caller's pl < x keeps the divisor above zero. At t = 0.25 linear weighs r by 0.25,
    // smooth by 0.0625 * 2.5 = 0.156 and spline by (1 - cos 45 degrees) / 2 = 0.146.
    const float t = (x - pl) / (pr - pl);
    float s;
    switch (interpolation) {
        case RAMP_LINEAR: return l * ((pr - x) / (pr - pl)) + r * t;
        case RAMP_SMOOTH: s = t * t * (3.0f - 2.0f * t); break;
        case RAMP_SPLINE: s = (1.0f - std::cos(3.14159265f * t)) * 0.5f; break;
        default: return l;
    }
    return l * (1.0f - s) + r * s;
}

template <class Entry, class V>
V evalRamp(const Ramp<Entry>& ramp, QuilContext& sc, float x) {
    const int n = ramp.keys.count();
    if (n == 0) return V();
    if (x > 1.0f) x = 1.0f;
    // Finds the first key at or beyond x. Where several keys share a position, the first ends the
    // segment before it and the last starts the one after, so a segment of zero width is not
    // chosen. A NaN x passes the keys without a match and reads the last one.
    int i = 0;
    while (i < n && !(ramp.keys[i].position >= x)) ++i;
    if (i == 0) return keyValue(ramp.keys[0], sc);
    if (i == n) return keyValue(ramp.keys[n - 1], sc);
    const Entry& left = ramp.keys[i - 1];
    const Entry& right = ramp.keys[i];
    const V l = keyValue(left, sc);
    // A step still gives the left value when x equals the right key's position, and the right
    // key's texture is not evaluated.
    if (left.interpolation == RAMP_NONE) return l;
    const V r = keyValue(right, sc);
    return segmentValue(left.interpolation, l, r, x, left.position, right.position);
}

}  // namespace

template <class Entry>
void Ramp<Entry>::read(QuilPluginParameter* positions, QuilPluginParameter* values,
                       QuilPluginParameter* interpolations, double t) {
    int n = listCount(positions, t);
    const int numValues = listCount(values, t), numInterpolations = listCount(interpolations, t);
    if (numValues < n) n = numValues;
    if (numInterpolations < n) n = numInterpolations;
    keys.setCount(n);
    for (int i = 0; i < n; ++i) {
        Entry& key = keys[i];
        key.interpolation = interpolations->getInt(i, t);
        key.position = positions->getFloat(i, t);
        readKeyValue(key, *values, i, t);
    }
    // Selection sort: the first key with the strictly smallest position moves forward.
    for (int i = 0; i + 1 < n; ++i) {
        // Equal positions may change their order: A at 0.5, B at 0.5 and C at 0.2 end as C, B, A.
        int smallest = i;
        for (int j = i + 1; j < n; ++j)
            if (keys[j].position < keys[smallest].position) smallest = j;
        if (smallest != i) {
            const Entry swapped = keys[i];
            keys[i] = keys[smallest];
            keys[smallest] = swapped;
        }
    }
}

// read() is defined in this source file, so a further entry type needs its own instantiation here
// and its own readKeyValue overload.
template class Ramp<ColorRampEntry>;
template class Ramp<FloatRampEntry>;

AColor evalColor(const ColorRamp& ramp, QuilContext& sc, float x) { return evalRamp<ColorRampEntry, AColor>(ramp, sc, x); }
float evalFloat(const FloatRamp& ramp, QuilContext& sc, float x) { return evalRamp<FloatRampEntry, float>(ramp, sc, x); }

float rampInputWithoutLight(const QuilContext& sc, int selector) {
    float x = 0.0f;
    if (selector == RAMP_LIGHT_ANGLE) {
        // acos(0) is half of pi, which makes this (1 - 0.5) * 1.1 = 0.55.
        x = (1.0f - std::acos(0.0f) / 3.14159265f) * 1.1f;
    } else if (selector == RAMP_FACING_ANGLE) {
        const Vector& n = sc.bumpedNormal;
        const Vector& d = sc.rayDir;
        const float facing = float(-(double(n.x) * d.x + double(n.y) * d.y + double(n.z) * d.z));
        x = facing > 0.0f ? facing : 0.0f;
    }
    return x > 1.0f ? 1.0f : x;
}

}  // namespace QUtils
