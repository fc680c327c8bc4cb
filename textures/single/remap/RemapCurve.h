// Key curves of the remap texture: keys (position, value or texture, interpolation type of the
// segment that starts at the key) read from three parallel list parameters at frame begin,
// sorted by position, and evaluated at shading points without locks or allocation.
#pragma once

#include "framework/plugin/Table.h"
#include "qutils/Parameters.h"
#include "qutils/TextureInterfaces.h"

struct RemapKey {
    float position;
    QUtils::TextureFloatInterface* floatTex;  // float curves: the key's texture, or null
    float value;
    QUtils::TextureInterface* colorTex;  // the colour curve: the key's texture, or null
    QUtils::AColor color;
    int type;  // 0 hold, 1 linear, 2 smooth, 3 spline; others linear
};

enum RemapInterpolation { REMAP_HOLD = 0, REMAP_LINEAR = 1, REMAP_SMOOTH = 2, REMAP_SPLINE = 3 };

class RemapCurve {
public:
    RemapCurve() : keys(100) {}

    // Rebuilds the keys from the list parameters at time t (null parameters count as empty
    // lists; lists of different lengths are cut to the shortest) and sorts them by position.
    void build(QUtils::QuilPluginParameter* positions, QUtils::QuilPluginParameter* values,
               QUtils::QuilPluginParameter* types, bool colorCurve, double t);

    // The curve at x: a float curve gives 0 without keys, the colour curve (0, 0, 0, 1).
    float evalFloat(QUtils::QuilContext& rc, float x) const;
    QUtils::AColor evalColor(QUtils::QuilContext& rc, float x) const;

    // Widens (lo, hi) by the ranges of the keys that carry a texture.
    void widenFloatRange(float& lo, float& hi) const;
    void widenColorRange(QUtils::AColor& lo, QUtils::AColor& hi) const;

    int count() const { return keys.count(); }
    const RemapKey& key(int i) const { return keys[i]; }

private:
    template <class Value>
    Value eval(QUtils::QuilContext& rc, float x) const;

    QUtils::Table<RemapKey> keys;
};
