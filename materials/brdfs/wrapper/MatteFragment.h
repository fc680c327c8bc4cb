// The fragment a wrapper material collects its base material's channels in during matte
// shading: it keeps only the reflection (alias 102) and refraction (alias 103) colours.
#pragma once

#include "qutils/Fragment.h"

namespace QUtils {

class MatteFragment : public Fragment {
public:
    static constexpr int reflectionAlias = 102;
    static constexpr int refractionAlias = 103;

    void addWeighted(const Fragment& other, const Color& weight) override;
    void scale(const Color& c) override;
    int getChannel(int alias, Color& out) const override;
    void addToChannel(int alias, const Color& c) override;
    void reset(float newWeight) override;
    // Both colours black and the ID 0.
    void clear();

    const Color& reflection() const { return reflectionColor; }
    const Color& refraction() const { return refractionColor; }

private:
    Color* channelPtr(int alias);

    Color reflectionColor;
    Color refractionColor;
};

}  // namespace QUtils
