// TexCellular: a solid cellular pattern. The squared distances to the three nearest feature
// points drive five looks (dots, chips, cells, chess cells, plasma), optionally summed over
// fractal octaves, blending a centre, an edge and a background colour. The "components" output
// hands (F1, F2, F3) to other plug-ins as a vector texture.
#include <algorithm>
#include <cmath>

#include "framework/texture/FractalNoise.h"
#include "qutils/QuilContext.h"
#include "textures/single/cellular/CellularNoise.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"
#include "textures/single/common/PointTexture.h"

using namespace QUtils;

namespace {

class TexCellularParams : public MappedTextureParams {
public:
    TexCellularParams() : MappedTextureParams(OneTextureLibraries::Cellular.registration) {
        addParamTexture("center_color");
        addParamTexture("edge_color");
        addParamTexture("bg_color");
        addParamFloat("size", 0.2f);
        addParamFloat("spread", 0.5f);
        addParamFloat("density", 0.25f);
        addParamInt("type", 0, PARAM_SINGLE, "0 = dots; 1 = chips; 2 = cells; 3 = chess cells; 4 = plasma");
        addParamFloat("low", 0.0f, PARAM_SINGLE, "Low threshold (for the bg color)");
        addParamFloat("middle", 0.5f, PARAM_SINGLE, "Middle threshold (for the edge color)");
        addParamFloat("high", 1.0f, PARAM_SINGLE, "High threshold (for the center color)");
        addParamBool("fractal", false);
        addParamFloat("fractal_iterations", 3.0f, PARAM_SINGLE, "The number of fractal iterations");
        addParamFloat("fractal_roughness", 0.0f, PARAM_SINGLE,
                      "The fractal roughness (0.0f is very rough; 1.0 is smooth - i.e. no fractal)");
        addOutputParamTextureVector("components",
                                    "Outputs (F(1), F(2), F(3)) (the distances to the three closest points in the "
                                    "cellular context) as a Vector");
    }
};

enum CellularType { DOTS, CHIPS, CELLS, CHESS_CELLS, PLASMA };

const AColor centerFallback(1.0f, 1.0f, 1.0f, 1.0f), edgeFallback(0.5f, 0.5f, 0.5f, 1.0f),
    bgFallback(0.0f, 0.0f, 0.0f, 1.0f);

AColor mix(const AColor& a, const AColor& b, double t) {
    const float f = float(t);
    return a * (1.0f - f) + b * f;
}

}  // namespace

class TexCellular : public PointTexture {
public:
    explicit TexCellular(QuilPluginDesc* desc)
        : PointTexture(desc, OneTextureLibraries::Cellular.binding), components(*this) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("center_color", &centerColor);
        params->setParamCache("edge_color", &edgeColor);
        params->setParamCache("bg_color", &bgColor);
        params->setParamCache("size", &size);
        params->setParamCache("spread", &spread);
        params->setParamCache("density", &density);
        params->setParamCache("type", &type);
        params->setParamCache("low", &low);
        params->setParamCache("middle", &middle);
        params->setParamCache("high", &high);
        params->setParamCache("fractal", &fractal);
        params->setParamCache("fractal_iterations", &fractalIterations);
        params->setParamCache("fractal_roughness", &fractalRoughness);
        params->setOutputParamCache("components", &components);
    }

    void frameBegin(QuilRenderer* renderer) override {
        MappedTexture::frameBegin(renderer);
        cells.setup(density, size, spread, type == CHESS_CELLS);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const CellularDistances f = cells.search(uvw);
        const AColor center = colorOr(centerColor, rc, centerFallback);
        const AColor edge = colorOr(edgeColor, rc, edgeFallback);
        const AColor bg = colorOr(bgColor, rc, bgFallback);
        switch (type) {
            case DOTS: return ramp(withOctaves(uvw, f.f1, DOTS), center, edge, bg);
            case CHIPS: return ramp(1.0 - 2.0 * withOctaves(uvw, f.f2 - f.f1, CHIPS), center, edge, bg);
            case CELLS: {
                const double v = f.f2 - f.f1;
                return v >= 1.0 ? bg : mix(center, edge, v);
            }
            case CHESS_CELLS: {
                const double v = f.f2 - f.f1;
                const AColor& e = f.parity1 == 0 ? bg : edge;
                return v >= 1.0 ? e : mix(center, e, v);
            }
            case PLASMA: {
                const double v = f.f1 * f.f2;
                return v >= 1.0 ? center : mix(bg, center, v);
            }
            default: return center;
        }
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(centerColor, centerFallback);
        range.includeInput(edgeColor, edgeFallback);
        range.includeInput(bgColor, bgFallback);
        range.get(min, max);
    }

    Vector getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) override {
        return computeColorBump(*this, rc, uvw, duvw) * (-0.5f * size);
    }

private:
    // The components output: (F1, F2, F3) at the world shading point, without uvw mapping and
    // without the colour inputs.
    class Components : public TextureVectorInterface {
    public:
        explicit Components(TexCellular& owner) : owner(owner) {}
        PluginBase* getPlugin() override { return nullptr; }
        // Distances past the bounds (no feature point in reach: 1e97 and above) answer 1e18.
        Vector getTexVector(QuilContext& rc) override {
            const CellularDistances f = owner.cells.search(rc.shadePoint.toVector());
            return Vector(withinBound(f.f1), withinBound(f.f2), withinBound(f.f3));
        }
        void getTexVectorBounds(Vector& min, Vector& max) override {
            min = Vector(0.0f, 0.0f, 0.0f);
            max = Vector(1e18f, 1e18f, 1e18f);
        }
        Vector getTexBumpVector(QuilContext& rc) override { return Vector(0.0f, 0.0f, 0.0f); }

    private:
        static float withinBound(double f) { return float(std::min(f, 1e18)); }
        TexCellular& owner;
    };

    // v extended by the fractal octaves (dots and chips), each octave the search at a point
    // scaled by the growing frequency; a fractional last octave weights dots by what is left.
    // At most maxFractalOctaves whole octaves: below a high threshold that the octaves do not
    // reach, a count of 2^24 and up (which the float cannot count down) would search without
    // end, and a count of millions would take as many searches in one shading call.
    double withOctaves(const Vector& uvw, double v, int look) {
        if (!fractal || !(v < high)) return v;
        const float m = (1.0f - fractalRoughness) * 2.0f + fractalRoughness;
        float n = fractalIterations - 1.0f;
        float f = m;
        auto term = [&](const CellularDistances& d) { return look == DOTS ? d.f1 : d.f2 - d.f1; };
        for (int octave = 0; n >= 1.0f && v < high; ++octave) {
            if (octave == maxFractalOctaves) return v;
            v += term(cells.search(uvw * f)) / f;
            f *= m;
            n -= 1.0f;
        }
        if (n > 0.0f && v < high) {
            const CellularDistances d = cells.search(uvw * f);
            v += look == DOTS ? d.f1 * n / f : (d.f2 - d.f1) / f;
        }
        return v;
    }

    AColor ramp(double v, const AColor& center, const AColor& edge, const AColor& bg) const {
        if (v < low) return center;
        if (v < middle) return mix(center, edge, (v - low) / (middle - low));
        if (v < high) return mix(edge, bg, (v - middle) / (high - middle));
        return bg;
    }

    TextureInterface* centerColor = nullptr;
    TextureInterface* edgeColor = nullptr;
    TextureInterface* bgColor = nullptr;
    float size = 0.2f, spread = 0.5f, density = 0.25f, low = 0.0f, middle = 0.5f, high = 1.0f;
    float fractalIterations = 3.0f, fractalRoughness = 0.0f;
    int type = DOTS, fractal = 0;
    CellularNoise cells;
    Components components;
};

namespace {
TexCellularParams texCellularParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexCellular, 200711050, "Cellular texture plugin for Quil", texCellularParams,
                         {TextureInterfaceIDs::Texture})
