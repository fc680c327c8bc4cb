// The render-channel values one shading result carries (its G-buffer fragment): colours added
// per channel index, scaled by the weight of the path and merged into the parent's fragment.
// Fixed room for maxChannels channels, so shading allocates nothing; adds to further channels
// are dropped and counted.
#pragma once

#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QUIL_API Fragment {
public:
    static constexpr int maxChannels = 16;

    // Adds c to the channel's value.
    void add(int channel, const Color& c);
    // Scales every value by c (the flag is the caller's and is not read).
    void multiply(const Color& c, int flags);
    // Adds other's values, each times weight, to this fragment's.
    void merge(const Fragment& other, const Color& weight, int flags);
    // Drops every value; coverage becomes value.
    void reset(float value);

    // The channel's value (black when it has none).
    Color get(int channel) const;
    int getNumChannels() const { return count; }
    int getDropped() const { return dropped; }
    float coverage = 1.0f;

private:
    int count = 0;
    int dropped = 0;
    int channels[maxChannels] = {};
    Color values[maxChannels];
};

}  // namespace QUtils
