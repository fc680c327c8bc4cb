// TexXSIRipple: one circular wave packet in the uv plane that travels outward from an origin
// with time, oscillates, widens and decays, mixing two colours by the wave's height.
#include <algorithm>
#include <cmath>

#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"

using namespace QUtils;

namespace {
// A wave height of 0 gives k = 0.5, so still areas show an even mix of the two colours, not
// rippleColor1 alone.
const AColor rippleColor1(1.0f, 1.0f, 1.0f, 1.0f), rippleColor2(0.0f, 0.0f, 0.0f, 1.0f);
}

class texRipple : public XsiPatternTexture {
public:
    explicit texRipple(QuilPluginDesc* desc) : XsiPatternTexture(desc, 4) {
        QuilParameterList* params = getParameterList();
        // With no list the members keep their initial values, which repeat the defaults set in
        // texRippleDesc; change both together.
        if (!params) return;
        params->setParamCache("color1", &color1);
        params->setParamCache("color2", &color2);
        params->setParamCache("Amplitude", &amplitude);
        params->setParamCache("Origin", &origin);
        params->setParamCache("Time", &time);
        params->setParamCache("Frequency", &frequency);
        params->setParamCache("Decay", &decay);
        params->setParamCache("Group_Velocity", &groupVelocity);
        params->setParamCache("Phase_Velocity", &phaseVelocity);
        params->setParamCache("Spread_Start", &spreadStart);
        params->setParamCache("Spread_Rate", &spreadRate);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor c1 = colorOr(color1, rc, rippleColor1);
        const AColor c2 = colorOr(color2, rc, rippleColor2);
        // Height 0 sits at the middle of the mix and heights beyond ±0.5 clip. A height of 0.25
        // gives k = 0.75, three quarters color2.
        const float k = std::min(1.0f, std::max(0.0f, 0.5f + height(uvw)));
        return c2 * k + c1 * (1.0f - k);
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        // The clamped k keeps the result between the two colours, so their ranges alone bound it
        // whatever the amplitude.
        range.includeInput(color1, rippleColor1);
        range.includeInput(color2, rippleColor2);
        range.get(min, max);
    }

private:
    // Height of the wave at the point: 0 outside the packet, before the start or without
    // amplitude.
    float height(const Vector& p) const {
        if (!(time > 0.0f) || amplitude == 0.0f) return 0.0f;
        const float dx = p.x - origin.x, dy = p.y - origin.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float spread = spreadStart + spreadRate * time;
        // A negative spreadRate can shrink the packet to nothing as time grows; stopping here
        // keeps the divisions by spread below valid.
        if (!(spread > 0.0f)) return 0.0f;
        // Radius of the packet's middle. With the default group velocity of 0 it stays at the
        // origin, and the default spread of 1 makes the packet a disc of radius 0.5 there, which
        // does not reach the uv square from 0 to 1.
        const float r = groupVelocity * time;
        if (!(r - 0.5f * spread < d && d < r + 0.5f * spread)) return 0.0f;
        const float twoPi = 6.2831855f;
        // Raised cosine: 1 at d = r, 0.5 a quarter of the spread away and 0 at the packet's edges,
        // so the cut-off above leaves no visible step.
        const float envelope = float(0.5 * std::cos(double(twoPi * (d - r) / spread)) + 0.5);
        // The phase in cycles equals d * (frequency + 1) - time * (frequency + phaseVelocity). The
        // defaults give 11 cycles per uv unit of distance and 10 per unit of time.
        const float wave = float(std::cos(double(twoPi * ((d - time) * frequency + d - phaseVelocity * time))));
        // The height falls as the packet widens, as its radius grows and with the exponential
        // decay. With spreadStart, spreadRate, groupVelocity and time all 1, the spread is 2 and r
        // is 1, so a quarter of the amplitude is left before decay.
        return envelope * wave * (amplitude * spreadStart / spread) / (r + 1.0f) * std::exp(-decay * time);
    }

    TextureInterface* color1 = nullptr;
    TextureInterface* color2 = nullptr;
    float amplitude = 1.0f;
    // Only x and y are used; height ignores z.
    Vector origin{-1.0f, -1.0f, 0.0f};
    float time = 1.0f, frequency = 10.0f, decay = 0.0f, groupVelocity = 0.0f, phaseVelocity = 0.0f;
    float spreadStart = 1.0f, spreadRate = 0.0f;
};

texRippleDesc::texRippleDesc() : XsiPluginDesc(2008060601, "TexXSIRipple", 0), params(MappedTexture::FLAG_3D_MAPPING) {
    params.addParamTexture("color1");
    params.addParamTexture("color2");
    params.addParamFloat("Amplitude", 1.0f);
    params.addParamVector("Origin", Vector(-1.0f, -1.0f, 0.0f));
    params.addParamFloat("Time", 1.0f);
    params.addParamFloat("Frequency", 10.0f);
    params.addParamFloat("Decay", 0.0f);
    params.addParamFloat("Group_Velocity", 0.0f);
    params.addParamFloat("Phase_Velocity", 0.0f);
    params.addParamFloat("Spread_Start", 1.0f);
    params.addParamFloat("Spread_Rate", 0.0f);
    publish(params);
}

Plugin* texRippleDesc::newPlugin(PluginBase*) { return new texRipple(this); }
