// "TexNormalMapFlip": a normal-map texture with its red and green channels inverted and/or
// exchanged to match the renderer's convention. Nothing is clamped.
#include "maxcompat/textures/TexNormalMap.h"

#include "maxcompat/gpu/GpuSource.h"
#include "maxcompat/textures/WrapperTexture.h"

using namespace QUtils;

namespace {

// Remaps a wrapped normal map's colour at shading time, while its bump vector stays a default one.
// The descriptor at the end declares the switches and creates the texture, whose constructor binds
// them by the same names, so both lists of strings must agree. Each colour request then reads the
// wrapped texture once. Without a wrapped texture the neutral colour (0.5, 0.5, 1) is used, which
// the usual 2c - 1 decoding turns into the straight normal (0, 0, 1).
AColor flatNormal() { return AColor(0.5f, 0.5f, 1.0f, 1.0f); }

class TexNormalMap : public WrapperTexture {
public:
    explicit TexNormalMap(QuilPluginDesc* desc) : WrapperTexture(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("flip_red", &flipRed);
        list->setParamCache("flip_green", &flipGreen);
        list->setParamCache("swap_redgreen", &swapRedGreen);
    }

    AColor getColorValid(QuilContext& rc, bool* valid) override {
        // The fallback leaves the flag as the caller set it; it becomes true only when a wrapped
        // texture is really read.
        if (!texmap) return flatNormal();
        *valid = true;
        const AColor c = texmap->getTexColor(rc);
        // Flips act on the source channels, before the exchange. With flip_red and swap_redgreen
        // on, red 0.2 and green 0.7 become 0.8 and 0.7, then come out as red 0.7 and green 0.8.
        float r = flipRed ? 1.0f - c.color.r : c.color.r;
        float g = flipGreen ? 1.0f - c.color.g : c.color.g;
        if (swapRedGreen) {
            const float t = r;
            r = g;
            g = t;
        }
        return AColor(r, g, c.color.b, c.alpha);
    }

    void getColorBounds(AColor& low, AColor& high) override {
        if (texmap) texmap->getTexColorBounds(low, high);
        else low = high = flatNormal();
    }

    Vector getBumpVector(QuilContext&, bool*) override { return Vector(); }

    // The GPU path passes the wrapped texture on, without the flips: its colour for "color", its
    // normal vector for "bumpVector"; any other output is answered with nothing.
    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override {
        if (!resultVar) return 0;
        if (maxgpu::isOutput(outputName, "color"))
            getRTTexInterfaceSource(texmap, "color", resultVar, target, source, data);
        else if (maxgpu::isOutput(outputName, "bumpVector"))
            getRTTexInterfaceSource(texmap, "normalVector", resultVar, target, source, data);
        return 1;
    }

private:
    // Plain ints although declared through addParamBool; the code only tests them for non-zero.
    int flipRed = 0;
    int flipGreen = 0;
    int swapRedGreen = 0;
};

}  // namespace

TexNormalMapDesc::TexNormalMapDesc() : MaxPluginDesc(2009021701, "TexNormalMapFlip", MaxInterfaceSet::ColorTexture) {
    params.addParamTexture("texmap", flatNormal(), PARAM_SINGLE, "The texture");
    params.addParamBool("flip_red", false, PARAM_SINGLE, "true to flip the texture red channel");
    params.addParamBool("flip_green", false, PARAM_SINGLE, "true to flip the texture green channel");
    params.addParamBool("swap_redgreen", false, PARAM_SINGLE, "true to swap the red and green channels");
    publish(params);
}

Plugin* TexNormalMapDesc::newPlugin(PluginBase*) { return new TexNormalMap(this); }
