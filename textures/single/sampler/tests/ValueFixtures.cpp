// Test-only textures with set values: a colour, a float, a vector, a matrix and a transform
// texture whose value, bounds and bump vector are parameters. The bounds are [value, value]
// unless "bounded" is set, then ["min", "max"]. The colour texture counts its evaluations and
// writes "<output>:<target>;" as its GPU source for every target.
#include "framework/plugin/PluginDesc.h"
#include "framework/tests/texture/TexFixtureProbe.h"
#include "framework/texture/QuilTexture.h"
#include "qutils/ShaderSource.h"

using namespace QUtils;

namespace {

// The parameter values behind the colour, float and vector textures. The parameter list is handed
// the addresses of these members and fills them in, so an instance must stay where it is for as
// long as its plug-in lives; the textures hold it as a direct member for that reason.
template <class T>
struct Bounded {
    T value{}, min{}, max{};
    int bounded = 0;
    Vector bump;
    // The names must match those BoundedParams declares, and T must be the type its value, min and
    // max were declared with.
    void bind(QuilParameterList* p) {
        p->setParamCache("value", &value);
        p->setParamCache("min", &min);
        p->setParamCache("max", &max);
        p->setParamCache("bounded", &bounded);
        p->setParamCache("bump", &bump);
    }
    // Nothing clamps the value to the bounds. With value 3, min 0 and max 10 the result is [3, 3],
    // or [0, 10] once bounded is set; a value outside min and max is still returned as it is by
    // the textures.
    void bounds(T& lo, T& hi) const {
        lo = bounded ? min : value;
        hi = bounded ? max : value;
    }
};

// Declared without a general body: a type with no specialisation below compiles but fails to link.
// The second argument selects the specialisation and also serves as the default of all three
// parameters.
template <class T>
void addBoundedParams(QuilParameterListDesc& d, const T& zero);
template <>
void addBoundedParams(QuilParameterListDesc& d, const AColor& zero) {
    d.addParamAColor("value", zero);
    d.addParamAColor("min", zero);
    d.addParamAColor("max", zero);
}
template <>
void addBoundedParams(QuilParameterListDesc& d, const float& zero) {
    d.addParamFloat("value", zero);
    d.addParamFloat("min", zero);
    d.addParamFloat("max", zero);
}
template <>
void addBoundedParams(QuilParameterListDesc& d, const Vector& zero) {
    d.addParamVector("value", zero);
    d.addParamVector("min", zero);
    d.addParamVector("max", zero);
}

// Declares the parameters that Bounded binds. The typed ones come from addBoundedParams, while the
// switch and the bump vector are the same for each T.
template <class T>
class BoundedParams : public QuilParameterListDesc {
public:
    BoundedParams() {
        addBoundedParams(*this, T());
        addParamBool("bounded", false);
        addParamVector("bump", Vector());
    }
};

class TexValueColor : public QuilTexture, public TexFixtureProbe, public RTTexInterface {
public:
    explicit TexValueColor(QuilPluginDesc* desc) : QuilTexture(desc) { v.bind(getParameterList()); }
    // Each cast moves the pointer to the matching base subobject, which a caller holding only a
    // PluginInterface relies on. Other ids go to the base class, which answers for the colour
    // texture interface.
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == TexFixtureProbeID) return static_cast<TexFixtureProbe*>(this);
        if (id == TextureInterfaceIDs::RTTex) return static_cast<RTTexInterface*>(this);
        return QuilTexture::getInterface(id);
    }
    // Appends to the source instead of replacing it, so output "a" with target "b" adds "a:b;"
    // after whatever is there. The unnamed arguments have no effect, and the result is 1 whatever
    // the target.
    int getSource(const char* output, const char*, const char* target, ShaderSource& source, OCLData&) override {
        source.append(output);
        source.append(":");
        source.append(target);
        source.append(";");
        return 1;
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
    // Only this call counts as an evaluation; reading the bounds, the bump vector or the GPU
    // source leaves the counter alone, so a test can tell them apart.
    AColor getTexColor(QuilContext&) override {
        countEvaluation();
        return v.value;
    }
    void getTexColorBounds(AColor& min, AColor& max) override { v.bounds(min, max); }
    Vector getTexBumpVector(QuilContext&) override { return v.bump; }

private:
    Bounded<AColor> v;
};

class TexValueFloat : public QuilTextureFloat {
public:
    explicit TexValueFloat(QuilPluginDesc* desc) : QuilTextureFloat(desc) { v.bind(getParameterList()); }
    float getTexFloat(QuilContext&) override { return v.value; }
    void getTexFloatBounds(float& min, float& max) override { v.bounds(min, max); }
    Vector getTexBumpVector(QuilContext&) override { return v.bump; }

private:
    Bounded<float> v;
};

// Built straight on the plug-in class and the interface, so unlike the float texture it has to
// answer the vector interface id itself.
class TexValueVector : public QuilPlugin, public TextureVectorInterface {
public:
    explicit TexValueVector(QuilPluginDesc* desc) : QuilPlugin(desc) { v.bind(getParameterList()); }
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == TextureInterfaceIDs::TextureVector) return static_cast<TextureVectorInterface*>(this);
        return QuilPlugin::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
    Vector getTexVector(QuilContext&) override { return v.value; }
    void getTexVectorBounds(Vector& min, Vector& max) override { v.bounds(min, max); }
    Vector getTexBumpVector(QuilContext&) override { return v.bump; }

private:
    Bounded<Vector> v;
};

// Has a value only, with neither bounds nor bump, so it binds its single parameter directly
// instead of using Bounded.
class TexValueMatrix : public QuilPlugin, public TextureMatrixInterface {
public:
    explicit TexValueMatrix(QuilPluginDesc* desc) : QuilPlugin(desc) {
        getParameterList()->setParamCache("value", &value);
    }
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == TextureInterfaceIDs::TextureMatrix) return static_cast<TextureMatrixInterface*>(this);
        return QuilPlugin::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
    Matrix getTexMatrix(QuilContext&) override { return value; }

private:
    Matrix value;
};

// The transform counterpart of the matrix texture, bound in the same way to a single value.
class TexValueTransform : public QuilPlugin, public TextureTransformInterface {
public:
    explicit TexValueTransform(QuilPluginDesc* desc) : QuilPlugin(desc) {
        getParameterList()->setParamCache("value", &value);
    }
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == TextureInterfaceIDs::TextureTransform) return static_cast<TextureTransformInterface*>(this);
        return QuilPlugin::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
    Transform getTexTransform(QuilContext&) override { return value; }

private:
    Transform value;
};

class MatrixParams : public QuilParameterListDesc {
public:
    // The default is the identity, so a texture whose value is not set leaves what it is applied
    // to unchanged.
    MatrixParams() { addParamMatrix("value", Matrix(1.0f)); }
};
class TransformParams : public QuilParameterListDesc {
public:
    TransformParams() { addParamTransform("value", 0, Transform(1)); }
};

// The parameter lists stand above the descriptors that take their addresses. Objects at this level
// are constructed in the order of their definitions, so each list is complete before its
// descriptor is built.
BoundedParams<AColor> colorParams;
BoundedParams<float> floatParams;
BoundedParams<Vector> vectorParams;
MatrixParams matrixParams;
TransformParams transformParams;

// The string is the name a scene passes to create, so it must stay in step with SamplerTestScene.
// The ids must differ from one another, and the interface listed must be one the class answers in
// getInterface.
UserPluginDesc<TexValueColor> colorDesc(2032032001, "TexValueColor", &colorParams, {TextureInterfaceIDs::Texture});
UserPluginDesc<TexValueFloat> floatDesc(2032032002, "TexValueFloat", &floatParams, {TextureInterfaceIDs::TextureFloat});
UserPluginDesc<TexValueVector> vectorDesc(2032032003, "TexValueVector", &vectorParams,
                                          {TextureInterfaceIDs::TextureVector});
UserPluginDesc<TexValueMatrix> matrixDesc(2032032004, "TexValueMatrix", &matrixParams,
                                          {TextureInterfaceIDs::TextureMatrix});
UserPluginDesc<TexValueTransform> transformDesc(2032032005, "TexValueTransform", &transformParams,
                                                {TextureInterfaceIDs::TextureTransform});

}  // namespace

QUIL_LIBRARY("TexValueFixtures", "Textures with set values (tests only)")
