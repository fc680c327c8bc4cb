/*
 * Holds two colours addressed by channel alias: getChannel and addToChannel both go through
 * channelPtr, so any other alias is reported as absent or ignored.
 */
#include "materials/brdfs/wrapper/MatteFragment.h"

namespace QUtils {

Color* MatteFragment::channelPtr(int alias) {
    if (alias == reflectionAlias) return &reflectionColor;
    if (alias == refractionAlias) return &refractionColor;
    return nullptr;
}

void MatteFragment::addWeighted(const Fragment& other, const Color& weight) {
    Color c;
    if (other.getChannel(reflectionAlias, c)) reflectionColor += c * weight;
    // Back to black, so the reflection read above cannot carry over into the refraction.
    c = Color();
    if (other.getChannel(refractionAlias, c)) refractionColor += c * weight;
}

void MatteFragment::scale(const Color& c) {
    reflectionColor *= c;
    refractionColor *= c;
}

int MatteFragment::getChannel(int alias, Color& out) const {
    const Color* value = const_cast<MatteFragment*>(this)->channelPtr(alias);
    if (!value) return 0;
    out = *value;
    return 1;
}

void MatteFragment::addToChannel(int alias, const Color& c) {
    if (Color* value = channelPtr(alias)) *value += c;
}

void MatteFragment::reset(float newWeight) {
    // clear leaves the weight alone, so it is set separately.
    clear();
    weight = newWeight;
}

void MatteFragment::clear() {
    id = 0;
    reflectionColor = refractionColor = Color();
}

}  // namespace QUtils
