// TexXSIBitmap: an image read through a bitmap-buffer plug-in at the uv point, with optional
// flips, the image clip's HSV effects (hue shift, saturation, gain, brightness) and an HDR
// exposure factor. Filtered lookups go to the buffer's filtered lookup with the footprint.
#include <cmath>

#include "qutils/BitmapBuffer.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "textures/single/common/ColorHSV.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"

using namespace QUtils;

namespace {

// Reads an image buffer at a uv point and optionally recolours the result before scaling it by an
// exposure factor. Each frame must start with frameBegin, which fetches the buffer interface from
// the plug-in parameter and turns the scene's units into the factors used per lookup. The plain
// and the filtered lookup differ only in the buffer call and share the colour adjustment after it.
// Without a buffer both return transparent black.
float clamp(float x, float lo, float hi) { return std::fmin(hi, std::fmax(lo, x)); }

}  // namespace

class TexXSIBitmap : public XsiPatternTexture {
public:
    explicit TexXSIBitmap(QuilPluginDesc* desc) : XsiPatternTexture(desc, 1) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("bitmap", &bitmapPlugin);
        params->setParamCache("hue", &hue);
        params->setParamCache("saturation", &saturation);
        params->setParamCache("gain", &gain);
        params->setParamCache("brightness", &brightness);
        params->setParamCache("rgba_to_grayscl", &toGrayscale);
        params->setParamCache("flip_u", &flipU);
        params->setParamCache("flip_v", &flipV);
        params->setParamCache("enable_effects", &enableEffects);
        params->setParamCache("exposure", &exposure);
    }

    void frameBegin(QuilRenderer* renderer) override {
        MappedTexture::frameBegin(renderer);
        buffer = static_cast<BitmapBufferInterface*>(PluginBase::getInterface(bitmapPlugin, BitmapBufferInterface::interfaceID));
        // Either the renderer or its progress callback may be null. The message is then dropped,
        // and the frame goes on without a buffer.
        ProgressCallback* progress = renderer ? renderer->getSequenceData()->progress : nullptr;
        if (!buffer && progress) progress->error("[TexXSIBitmap] No bitmap buffer specified.\n");
        // The scene gives percentages.
        saturation = clamp(saturation * 0.01f, 0.0f, 1.0f);
        // These conversions overwrite the cached members, so each needs a fresh scene value every
        // frame: converting 100 twice would give 1 and then 0.01. Gain is capped at 1, so 150 acts
        // like 100.
        gain = clamp(gain * 0.01f, 0.0f, 1.0f);
        brightness = clamp(brightness * 0.01f, -1.0f, 1.0f);
        // Exposure counts in powers of two: 1 doubles the colour, -1 halves it and 0 leaves it
        // alone.
        exposureScale = std::exp2(exposure);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        AColor c(0.0f, 0.0f, 0.0f, 0.0f);
        if (!buffer) return c;
        // A flip mirrors the coordinate about 0.5, so u = 0.2 reads the image at 0.8.
        buffer->getColor(c, flipU ? 1.0f - uvw.x : uvw.x, flipV ? 1.0f - uvw.y : uvw.y, tile);
        return adjusted(c);
    }

    AColor getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector& duvw) override {
        AColor c(0.0f, 0.0f, 0.0f, 0.0f);
        if (!buffer) return c;
        // Only the position is mirrored. The footprint goes through as it is, because a flip does
        // not change its size.
        buffer->getFilteredColor(c, flipU ? 1.0f - uvw.x : uvw.x, flipV ? 1.0f - uvw.y : uvw.y, duvw.x, duvw.y, tile);
        return adjusted(c);
    }

    // The image's own range, without effects or exposure.
    void getColorRange(AColor& min, AColor& max) override {
        min = max = AColor(0.0f, 0.0f, 0.0f, 0.0f);
        if (buffer) buffer->getColorRange(min, max);
    }

private:
    AColor adjusted(const AColor& c) const {
        // The effects see only the colour, and alpha bypasses them. Exposure comes last and so
        // scales the brightness offset too: an offset of 0.1 at exposure 1 ends up as 0.2.
        const AColor shown(enableEffects ? effects(c.color) : c.color, c.alpha);
        return shown * exposureScale;
    }

    // The hue shift in HSV, then saturation about the luminance, gain and brightness.
    Color effects(const Color& c) const {
        const ColorHSV hsv = rgbToHSV(c);
        // Shifted hue wrapped into [0, 360), negative shifts included.
        float h = hsv.h + hue;
        // Subtracting whole turns handles both directions: 380 becomes 20, and -30 becomes 330.
        h = h - 360.0f * std::floor(h / 360.0f);
        // A tiny negative hue such as -1e-6 rounds to exactly 360 in float after the wrap, which
        // is outside the half-open range. The negated test also turns a NaN into 0.
        if (!(h < 360.0f)) h = 0.0f;
        // The conversion back takes the hue in sixths of a turn, so 90 degrees is passed as 1.5.
        const Color shifted = hsvToRGB(h / 60.0f, hsv.s, hsv.v);
        // The weights add up to 1, so a grey colour has itself as luminance and the saturation
        // step leaves it unchanged.
        const float l = 0.3f * shifted.r + 0.59f * shifted.g + 0.11f * shifted.b;
        Color out;
        // With a component of 0.8, luminance 0.5, saturation 0.5, gain 0.5 and brightness 0.1, the
        // steps give 0.65, 0.325 and 0.425. The result is not clamped, so a negative brightness
        // can push it below 0.
        for (int i = 0; i < 3; ++i) out[i] = brightness + (l + saturation * (shifted[i] - l)) * gain;
        return out;
    }

    PluginBase* bitmapPlugin = nullptr;
    BitmapBufferInterface* buffer = nullptr;
    // Saturation, gain and brightness hold percentages until frameBegin rewrites them as
    // fractions.
    float hue = 0.0f, saturation = 100.0f, gain = 100.0f, brightness = 0.0f, exposure = 0.0f;
    float exposureScale = 1.0f;
    int toGrayscale = 0;  // registered and cached; the image clip's grey conversion is not applied
    int flipU = 0, flipV = 0, enableEffects = 0;
};

TexXSIBitmapDesc::TexXSIBitmapDesc() : XsiPluginDesc(2008013019, "TexXSIBitmap", TextureInterfaceIDs::Texture), params(1) {
    params.addParamPlugin("bitmap", BitmapBufferInterface::interfaceID);
    params.addParamFloat("hue", 0.0f, -1,
                         "Controls a 360 degrees hue shift through HLS color space spectrum without modifying the "
                         "intensity or saturation of the color.");
    // The quotes are the typographic ones of the single-byte code page (0x93, 0x94).
    params.addParamFloat("saturation", 100.0f, -1, "Adjusts the saturation or amount of \x93pigment\x94 in a color.");
    params.addParamFloat("gain", 100.0f, -1,
                         "Increases and decreases the contrast levels between light and dark colors. 0.5 = no change "
                         "in contrast.");
    params.addParamFloat("brightness", 0.0f, -1,
                         "Controls the brightness of the image clip. A negative value darkens the image and a "
                         "positive value brightens it.");
    params.addParamBool("rgba_to_grayscl", false, -1,
                        "If true, converts the image to a gray scale (black and white) image.");
    params.addParamBool("flip_u", false, -1, "Flip horizontal");
    params.addParamBool("flip_v", false, -1, "Flip vertical");
    params.addParamBool("enable_effects", false, -1, "Enable effects");
    params.addParamFloat("exposure", 0.0f, -1, "HDR exposure");
    publish(params);
}

Plugin* TexXSIBitmapDesc::newPlugin(PluginBase*) { return new TexXSIBitmap(this); }
