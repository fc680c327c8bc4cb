// TexXSINormalMap: a tangent-space normal-map colour turned into a normal vector. The frame is
// a tangent from a vertex-colour input, the shading normal and their cross product; the map
// colour, decoded, combines the three and the vector comes back in the colour channels
// (alpha 0). With an object-space shade instance the tangent is taken into object space and the
// result back to world space.
#include <cmath>

#include "qutils/ObjectShadeInstance.h"
#include "qutils/QuilContext.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"

using namespace QUtils;

namespace {

const AColor black(0.0f, 0.0f, 0.0f, 0.0f);

Vector unit(const Vector& v) {
    const float l = std::sqrt(dot(v, v));
    return l > 0.0f ? v / l : v;
}

AColor vectorColor(const Vector& v) { return AColor(Color(v.x, v.y, v.z), 0.0f); }

}  // namespace

class TexXSINormalMap : public XsiPatternTexture {
public:
    explicit TexXSINormalMap(QuilPluginDesc* desc) : XsiPatternTexture(desc, 0) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("xsi_color", &mapColor);
        params->setParamCache("tangents", &tangents);
        params->setParamCache("dir_tex", &direction);
        params->setParamCache("TangentsAreUnbiased", &unbiased);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector&) override {
        // Biased colours store -1..1 as 0..1.
        const float k = unbiased ? 1.0f : 2.0f, o = unbiased ? 0.0f : 0.5f;
        const auto decode = [&](const Color& c) { return Vector((c.r - o) * k, (c.g - o) * k, (c.b - o) * k); };
        const Vector m = decode(colorOr(mapColor, rc, black).color);
        // Without a tangent input the tangent is zero, not a decoded black.
        Vector t = tangents ? decode(tangents->getTexColor(rc).color) : Vector(0.0f, 0.0f, 0.0f);
        const float s = k * ((direction ? direction->getTexColor(rc).color.r : 1.0f) - o);

        auto* object = static_cast<ObjectShadeInstance*>(PluginBase::getInterface(rc.shadeInstance, ObjectShadeInstanceID));
        if (object) t = object->worldToObjectVector(rc, t);
        const Vector n = unit(rc.smoothNormal);
        const Vector b = cross(rc.smoothNormal, t);
        // A zero tangent, or one along the normal, spans no frame: the normal alone.
        if (dot(b, b) == 0.0f) return vectorColor(n);
        Vector r = unit(t) * (m.x * s) + unit(b) * (m.y * s) + n * m.z;
        if (object) r = object->objectToWorldVector(rc, r);
        return vectorColor(r);
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        for (TextureInterface* input : {mapColor, tangents}) {
            AColor lo(0.0f, 0.0f, 0.0f, 0.0f), hi(1.0f, 1.0f, 1.0f, 1.0f);
            if (input) input->getTexColorBounds(lo, hi);
            range.include(lo, hi);
        }
        range.get(min, max);
    }

private:
    TextureInterface* mapColor = nullptr;
    TextureInterface* tangents = nullptr;
    TextureInterface* direction = nullptr;
    int unbiased = 0;
};

TexXSINormalMapDesc::TexXSINormalMapDesc() : XsiPluginDesc(2008121932, "TexXSINormalMap", 0), params(0) {
    params.addParamTexture("xsi_color", -1, "Color or Texture");
    params.addParamTexture("tangents", -1, "Vertex color map");
    params.addParamTexture("dir_tex", -1, "Direction texture of type (r, 0, 0)");
    params.addParamInt("TangentsAreUnbiased", 0, -1, "Unbiased Tangents");
    publish(params);
}

Plugin* TexXSINormalMapDesc::newPlugin(PluginBase*) { return new TexXSINormalMap(this); }
