// Render-channel fragments of shading results.
#include "qutils/Fragment.h"

namespace QUtils {

void Fragment::add(int channel, const Color& c) {
    for (int i = 0; i < count; ++i)
        if (channels[i] == channel) {
            values[i] += c;
            return;
        }
    if (count >= maxChannels) {
        ++dropped;
        return;
    }
    channels[count] = channel;
    values[count++] = c;
}

void Fragment::multiply(const Color& c, int) {
    for (int i = 0; i < count; ++i) values[i] *= c;
}

void Fragment::merge(const Fragment& other, const Color& weight, int) {
    for (int i = 0; i < other.count; ++i) add(other.channels[i], other.values[i] * weight);
}

void Fragment::reset(float value) {
    count = 0;
    dropped = 0;
    coverage = value;
}

Color Fragment::get(int channel) const {
    for (int i = 0; i < count; ++i)
        if (channels[i] == channel) return values[i];
    return Color();
}

}  // namespace QUtils
