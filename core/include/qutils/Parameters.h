// Parameters of renderer plug-ins, as the core keeps them.
//
// A descriptor describes its class's parameters once, in a QuilParameterListDesc (the addParam
// family). Each plug-in object gets a QuilParameterList made from that description; the host sets
// values into it (constant or keyed over time, lists, references to other plug-ins), the plug-in
// binds its own fields to parameter names (setParamCache) and the core writes the values at the
// frame's time into those fields (cacheParams, run by QuilPluginInterface::frameBegin). Reads of a
// single parameter go through QuilPluginParameter.
//
// The description's read side (count; per parameter name, type, count, help, has-default flag
// and defaults) is inline, so a tool that links no core can list parameters.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/plugin/PluginBase.h"
#include "framework/plugin/RefArray.h"
#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilPluginDesc;
class TextureInterface;
class UVWGenInterface;
class QuilPluginHost;
class QuilParameterList;
class CharString;

// Parameter type codes. Codes 11 to 17 are texture inputs, 1000 to 1005 texture outputs.
enum ParamType : int {
    TYPE_INT = 0,
    TYPE_FLOAT = 1,
    TYPE_DOUBLE = 2,
    TYPE_BOOL = 3,
    TYPE_VECTOR = 4,
    TYPE_COLOR = 5,
    TYPE_ACOLOR = 6,
    TYPE_MATRIX = 7,
    TYPE_TRANSFORM = 8,
    TYPE_STRING = 9,
    TYPE_PLUGIN = 10,
    TYPE_TEXTURE = 11,
    TYPE_LIST = 12,
    TYPE_TEXTURE_FLOAT = 13,
    TYPE_TEXTURE_INT = 14,
    TYPE_TEXTURE_VECTOR = 15,
    TYPE_TEXTURE_MATRIX = 16,
    TYPE_TEXTURE_TRANSFORM = 17,
    TYPE_OUTPUT_TEXTURE = 1000,
    TYPE_OUTPUT_TEXTURE_FLOAT = 1001,
    TYPE_OUTPUT_TEXTURE_INT = 1002,
    TYPE_OUTPUT_TEXTURE_VECTOR = 1003,
    TYPE_OUTPUT_TEXTURE_MATRIX = 1004,
    TYPE_OUTPUT_TEXTURE_TRANSFORM = 1005,
    TYPE_UNSPECIFIED = -1,  // an element that holds no value
};

// Element counts of a description: one value, or a list of any length; n > 0 is n values.
enum : int { PARAM_SINGLE = -1, PARAM_LIST = 0 };

// The interface a texture parameter connects to (TextureInterface ... TextureTransformInterface),
// or 0 for a type that is not a texture input.
inline InterfaceID textureInterfaceOfType(int type) {
    switch (type) {
        case TYPE_TEXTURE: return 0x77780002;
        case TYPE_TEXTURE_FLOAT: return 0x7782F8E5;
        case TYPE_TEXTURE_VECTOR: return 0x7782F8E6;
        case TYPE_TEXTURE_MATRIX: return 0x7782F8E7;
        case TYPE_TEXTURE_TRANSFORM: return 0x7782F8E9;
        case TYPE_TEXTURE_INT: return 0x7782F8EA;
        default: return 0;
    }
}

// One described parameter. Every field is readable inline.
struct QuilParamDesc {
    std::string name;
    int type = TYPE_INT;
    int count = PARAM_SINGLE;
    std::string help;
    bool hasHelp = false;
    unsigned char hasDefault = 0;  // set when the adder was given a default
    int objectTransform = 0;       // transforms: the reference point is subtracted when cached
    InterfaceID pluginInterface = 0;  // plug-in parameters: the interface the value must answer
    std::string hints;

    int intDefault = 0;  // integers and bools
    float floatDefault = 0.0f;
    double doubleDefault = 0.0;
    Vector vectorDefault;
    Color colorDefault;
    AColor acolorDefault;
    Matrix matrixDefault;
    Transform transformDefault;
    std::string stringDefault;

    const char* getName() const { return name.c_str(); }
    int getType() const { return type; }
    int getCount() const { return count; }
    const char* getHelp() const { return hasHelp ? help.c_str() : nullptr; }
    unsigned char getHasDefault() const { return hasDefault; }
    int getIntDefault() const { return intDefault; }
    float getFloatDefault() const { return floatDefault; }
    double getDoubleDefault() const { return doubleDefault; }
    const Vector& getVectorDefault() const { return vectorDefault; }
    const Color& getColorDefault() const { return colorDefault; }
    const AColor& getAColorDefault() const { return acolorDefault; }
    const char* getStringDefault() const { return stringDefault.c_str(); }
};

// The parameter description of a plug-in class: parameters in the order they were added.
// Every adder returns the new parameter's index. Count: -1 one value, 0 a list of any length,
// n a list of n values. Help and hints may be null.
class QUIL_API QuilParameterListDesc {
public:
    QuilParameterListDesc();
    virtual ~QuilParameterListDesc();
    QuilParameterListDesc(const QuilParameterListDesc&) = delete;
    QuilParameterListDesc& operator=(const QuilParameterListDesc&) = delete;

    // Read side (inline).
    int getNumParams() const { return int(params.size()); }
    // Null for an index out of range.
    const QuilParamDesc* getParamDesc(int index) const {
        return index >= 0 && index < int(params.size()) ? &params[index] : nullptr;
    }
    // The parameter of that name, matched without regard to case; -1 when none.
    int findParam(const char* name) const;

    // Generic form: no default.
    int addParam(const char* name, int type, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);

    int addParamInt(const char* name, int def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamFloat(const char* name, float def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamDouble(const char* name, double def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamBool(const char* name, bool def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamVector(const char* name, const Vector& def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamColor(const char* name, const Color& def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamAColor(const char* name, const AColor& def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamMatrix(const char* name, const Matrix& def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    // objectTransform 1: an object-to-world transform, from whose offset the frame's reference
    // point is subtracted when cached; 0 for texture-space transforms.
    int addParamTransform(const char* name, int objectTransform, const Transform& def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamString(const char* name, const char* def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    // A reference to a plug-in that answers the given interface.
    int addParamPlugin(const char* name, InterfaceID iface, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);

    // Texture inputs, without a default (first form) or with one. The forms with a default
    // need the count when the default is an integer, so ("name", 5) always means count 5.
    int addParamTexture(const char* name, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamTexture(const char* name, const AColor& def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamTextureFloat(const char* name, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamTextureFloat(const char* name, float def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamTextureInt(const char* name, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamTextureInt(const char* name, int def, int count, const char* help = nullptr, const char* hints = nullptr);
    int addParamTextureVector(const char* name, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamTextureVector(const char* name, const Vector& def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamTextureMatrix(const char* name, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    int addParamTextureTransform(const char* name, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);
    // The default of a transform texture is recorded in the description only (has-default flag
    // and transform default): unset, the parameter stays unconnected and the plug-in answers
    // with that transform itself.
    int addParamTextureTransform(const char* name, const Transform& def, int count = PARAM_SINGLE, const char* help = nullptr, const char* hints = nullptr);

    // Texture outputs: single values without default.
    int addOutputParamTexture(const char* name, const char* help = nullptr, const char* hints = nullptr);
    int addOutputParamTextureFloat(const char* name, const char* help = nullptr, const char* hints = nullptr);
    int addOutputParamTextureInt(const char* name, const char* help = nullptr, const char* hints = nullptr);
    int addOutputParamTextureVector(const char* name, const char* help = nullptr, const char* hints = nullptr);
    int addOutputParamTextureMatrix(const char* name, const char* help = nullptr, const char* hints = nullptr);
    int addOutputParamTextureTransform(const char* name, const char* help = nullptr, const char* hints = nullptr);

    // Hands the parameters to a host: calls the host's registerParam once per parameter in
    // order. Returns the number of parameters the host accepted (non-zero answers).
    int registerParameters(QuilPluginHost* host, QuilPluginDesc* desc);

    // A fresh list for one plug-in object, every parameter unset (reads give the defaults). The
    // list refers to this description's entries, so the description is complete by then.
    QuilParameterList* newParameterList();
    void deleteParameterList(QuilParameterList* list);

protected:
    QuilParamDesc& add(const char* name, int type, int count, const char* help, const char* hints);

    std::vector<QuilParamDesc> params;
};

// A parameter value as a plug-in reads it. Index 0 reads a single value; an index out of range,
// or a read of a type the value cannot be converted to, gives zero (null for objects and strings).
// Numbers convert among int, float, double and bool; colours, vectors and colours with alpha among
// each other (alpha 1 when added); a matrix reads as a transform with zero offset. A number reads
// as an int truncated toward zero, and as -1 when it is not finite or beyond the int range; as a
// float rounded, beyond the float range as the infinity of its sign.
class QUIL_API QuilPluginParameter {
public:
    virtual ~QuilPluginParameter() {}

    virtual const char* getName() const = 0;
    // Type code of the parameter's description; for a value without one, the type of its
    // first key (TYPE_UNSPECIFIED while unset).
    virtual int getParamType() const = 0;
    // -1 for a single value, else the number of elements (0 for an empty or unset list).
    virtual int getCount(double time) = 0;
    // Type code of element index (of the single value for index 0); TYPE_UNSPECIFIED when absent.
    virtual int getType(int index, double time) = 0;

    virtual int getInt(int index, double time) = 0;
    virtual float getFloat(int index, double time) = 0;
    virtual double getDouble(int index, double time) = 0;
    virtual int getBool(int index, double time) = 0;
    virtual Vector getVector(int index, double time) = 0;
    virtual Color getColor(int index, double time) = 0;
    virtual AColor getAColor(int index, double time) = 0;
    virtual Matrix getMatrix(int index, double time) = 0;
    // Transforms keep a double-precision offset; getTransform rounds it.
    virtual TraceTransform getTraceTransform(int index, double time) = 0;
    virtual Transform getTransform(int index, double time) = 0;
    virtual const char* getString(int index, double time) = 0;
    // The referenced plug-in, or null. When the reference names an output of that plug-in
    // (such as "out_alpha"), *output receives the interface published for it (else null).
    virtual PluginBase* getObject(int index, double time, PluginInterface** output = nullptr) = 0;

    // The whole list at the time as a shared array: the core's own storage when it keeps the
    // list in that element type (the caller releases the handle), else a handle with null data.
    virtual RefArray<int> getIntList(double time) = 0;
    virtual RefArray<float> getFloatList(double time) = 0;
    virtual RefArray<Vector> getVectorList(double time) = 0;
    // Colour lists likewise; a parameter that keeps no colour lists answers a handle with null data.
    virtual RefArray<Color> getColorList(double time) { return RefArray<Color>(); }

    // Lists of lists: enterElement(i) descends into element i; until the matching leaveElement
    // the same object answers for that element (count, per-index reads, deeper enters). A null
    // token means there is no such element and nothing is to be left.
    virtual void* enterElement(int index) = 0;
    virtual void leaveElement(void* token) = 0;
    void* getElement(int index) { return enterElement(index); }
    void releaseElement(void* token) { leaveElement(token); }

    // An interface the parameter object answers (the core's parameters answer the
    // settable-parameter interface below); null for any other.
    virtual PluginInterface* getParamInterface(InterfaceID id) { return nullptr; }
};

// "EXT_SETTABLE_PARAM": sets a parameter's value from outside the scene (a value the plug-in
// computes, a switch another plug-in turns). The setters do nothing unless a parameter object
// overrides them. The core's parameters (QuilParamValue) store a single value (index 0) as a
// key at the given time; an index other than 0 or a list parameter is left as it is.
class QuilSettableParamInterface : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 0xBABADED3;
    InterfaceID getInterfaceID() const override { return interfaceID; }
    const char* getInterfaceName() const override { return "EXT_SETTABLE_PARAM"; }
    virtual void setInt(int value, int index, double time) {}
    virtual void setFloat(float value, int index, double time) {}
    virtual void setDouble(double value, int index, double time) {}
    virtual void setVector(const Vector& value, int index, double time) {}
    virtual void setColor(const Color& value, int index, double time) {}
    virtual void setAColor(const AColor& value, int index, double time) {}
    virtual void setString(const char* value, int index, double time) {}
};

// The settable interface of a parameter, or null (no parameter, or one that is not settable).
inline QuilSettableParamInterface* getSettableParam(QuilPluginParameter* param) {
    return param ? static_cast<QuilSettableParamInterface*>(param->getParamInterface(QuilSettableParamInterface::interfaceID))
                 : nullptr;
}

// A list-valued parameter of plug-in references, bound with setParamCache: entries may be null.
class QUIL_API QuilPluginList {
public:
    QuilPluginList() {}
    ~QuilPluginList();
    QuilPluginList(const QuilPluginList&) = delete;
    QuilPluginList& operator=(const QuilPluginList&) = delete;

    int getCount() const { return count; }
    PluginBase* operator[](int i) const { return plugins[i]; }
    // Replaces the entries (the core calls this when caching).
    void set(PluginBase* const* entries, int n);
    void clear();

    int count = 0;
    PluginBase** plugins = nullptr;
};

// The parameter values of one plug-in object.
class QUIL_API QuilParameterList {
public:
    explicit QuilParameterList(const QuilParameterListDesc* desc);
    ~QuilParameterList();
    QuilParameterList(const QuilParameterList&) = delete;
    QuilParameterList& operator=(const QuilParameterList&) = delete;

    const QuilParameterListDesc* getDesc() const { return desc; }

    // The parameter of that exact name, or null when the description has none.
    QuilPluginParameter* getParam(const char* name);
    // The parameter of that exact name when the scene gave it a value (constant or keyed, see
    // isParamSet); null when it is unset or not described. Plug-ins that write a value "only
    // when given" ask this.
    QuilPluginParameter* getGivenParam(const char* name);
    // Copies the value of a parameter object into the parameter of the same name: all keys of
    // the core's own objects; of an object made elsewhere (a plug-in's own parameter), its single
    // value at time 0, for numbers, vectors, colours and strings. Returns 1, or 0 when the name
    // is not described or the value cannot be read.
    int setParameter(QuilPluginParameter* value);
    // Whether the parameter of that name (matched without regard to case) was described as an
    // object transform.
    int isObjectTransform(const char* name) const;

    // Bindings: the field receives the parameter's value at every cacheParams. Integers and
    // bools bind to int (or bool), plug-in parameters to PluginBase*, lists of plug-ins to a
    // QuilPluginList, textures and plug-in parameters to an interface pointer: the published
    // output the reference names, else the referenced plug-in's interface of the parameter's
    // kind, null when unconnected. Plain values on texture parameters: a float texture
    // parameter holding a number, and a colour texture parameter holding a plain colour (alpha 1
    // when it has none) or a number (grey with alpha 1), yield a constant texture of it, owned
    // by the list, whether or not the parameter has a default. Unset, a float texture parameter
    // with a default yields the constant of its default; every other unset texture parameter
    // yields null, so the plug-in's own fallback applies (isParamSet tells the two apart). Other
    // texture parameters holding plain values yield null. UVW generators answer the colour
    // texture's ID too: a TextureInterface field takes only a colour texture and a
    // UVWGenInterface field only a generator (asColorTexture, asUVWGen), null for the other.
    // A name that is not described is ignored.
    void setParamCache(const char* name, int* field);
    void setParamCache(const char* name, bool* field);
    void setParamCache(const char* name, float* field);
    void setParamCache(const char* name, double* field);
    void setParamCache(const char* name, Vector* field);
    void setParamCache(const char* name, Color* field);
    void setParamCache(const char* name, AColor* field);
    void setParamCache(const char* name, Matrix* field);
    void setParamCache(const char* name, Transform* field);
    void setParamCache(const char* name, TraceTransform* field);
    void setParamCache(const char* name, const char** field);
    // Each caching gives the string a new buffer holding the text (the null string for no
    // text), so a reference the plug-in keeps to the previous buffer keeps the previous text.
    void setParamCache(const char* name, CharString* field);
    void setParamCache(const char* name, PluginBase** field);
    void setParamCache(const char* name, QuilPluginList* field);
    template <class Interface>
    void setParamCache(const char* name, Interface** field) {
        static_assert(std::is_base_of<PluginInterface, Interface>::value, "bind interface pointers only");
        // Interfaces derive from PluginInterface alone, so the pointers share their address.
        const int kind = std::is_same<Interface, TextureInterface>::value  ? COLOR_TEXTURE_FIELD
                         : std::is_same<Interface, UVWGenInterface>::value ? UVWGEN_FIELD
                                                                           : ANY_INTERFACE_FIELD;
        bindInterface(name, reinterpret_cast<PluginInterface**>(field), kind);
    }

    // Binds a whole record in place of the current bindings: the described parameters in their
    // order, each into the next field of the record: integers, bools and floats as one 32-bit
    // field, colours as three floats, vectors as three floats, doubles as a double, strings as
    // a CharString. Binding stops at the first parameter of another type. The record must stay
    // alive while it is bound; cacheParams may run at any time.
    void _setParamCacheStruct(void* record);

    // 1 when the parameter of that name holds a value (set by the host, even to its default);
    // 0 when it is unset or not described. For plug-ins that treat an unset texture as absent
    // where the binding would give its default.
    int isParamSet(const char* name) const;

    // Publishes an interface under an output parameter's name, so that plug-ins referring to
    // this object's output get it.
    void setOutputParamCache(const char* name, PluginInterface* iface);
    PluginInterface* getOutputInterface(const char* name) const;

    // Appends every plug-in that a parameter value refers to.
    void collectObjects(std::vector<PluginBase*>& out) const;

    // Writes every bound field's value at the time. The reference point is subtracted from the
    // offset of object transforms.
    void cacheParams(double time, const TracePoint& referencePoint = TracePoint());

private:
    enum { ANY_INTERFACE_FIELD, COLOR_TEXTURE_FIELD, UVWGEN_FIELD };
    void bindInterface(const char* name, PluginInterface** field, int fieldKind);
    struct Impl;
    const QuilParameterListDesc* desc;
    Impl* impl;
};

}  // namespace QUtils
