/*
 * Holds a plug-in's parameters and copies their values at a given time into fields the plug-in has
 * bound. The constructor makes one value object per described parameter, with values, descriptor
 * indices and the name map sharing the same numbering. Binding a field only records its address
 * and kind; cacheParams later reads each bound parameter and writes through that address, so bound
 * fields must outlive their bindings. Texture parameters holding plain numbers or colours are
 * turned into constant textures on the way. Outputs are registered by name for other plug-ins to
 * connect to.
 */
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/plugin/QuilPlugin.h"
#include "qutils/ParamValue.h"
#include "qutils/Parameters.h"
#include "qutils/TextureInterfaces.h"
#include "tools/descdump/CharString.h"

#include "ConstantTextures.h"

namespace QUtils {

QuilPluginList::~QuilPluginList() { clear(); }

// Copies the pointers into an array of its own; the plug-ins stay with their owners, and null
// entries keep their place. The entries must not come from this list's own array, which clear
// frees first.
void QuilPluginList::set(PluginBase* const* entries, int n) {
    clear();
    if (n <= 0) return;
    plugins = new PluginBase*[n];
    for (int i = 0; i < n; ++i) plugins[i] = entries[i];
    count = n;
}

void QuilPluginList::clear() {
    delete[] plugins;
    // Reset so that a repeated clear, such as the destructor's, finds nothing left to free.
    plugins = nullptr;
    count = 0;
}

namespace {

// Records the C++ type behind a binding's untyped field pointer. cacheParams casts by it, so each
// setParamCache overload must pass the kind that matches its pointer type.
enum class FieldKind {
    Int, Bool, Float, Double, Vector, Color, AColor, Matrix, Transform, TraceTransform,
    String, CharString, Plugin, PluginList, Interface,
};

// What an interface field takes of the interfaces that answer its ID.
enum WantedInterface : int { ANY_INTERFACE, COLOR_TEXTURE_ONLY, UVWGEN_ONLY };

// Ties one parameter to one field. It also owns the constant textures the field may point to, so
// dropping a binding invalidates such a pointer.
struct Binding {
    int param;
    FieldKind kind;
    void* field;
    int interfaceKind;  // of an interface field: a WantedInterface
    // Made on first use and held by pointer, so the texture's address survives growth of the
    // bindings vector.
    std::unique_ptr<ConstantFloatTexture> constantFloat;
    std::unique_ptr<ConstantColorTexture> constantColor;
};

bool isNumber(int type) { return type == TYPE_INT || type == TYPE_FLOAT || type == TYPE_DOUBLE || type == TYPE_BOOL; }
bool isColor(int type) { return type == TYPE_COLOR || type == TYPE_ACOLOR; }

// The interface a reference parameter's value must answer: by texture type, else the plug-in
// parameter's declared interface.
InterfaceID expectedInterface(const QuilParamDesc& desc) {
    InterfaceID id = textureInterfaceOfType(desc.type);
    return id ? id : desc.pluginInterface;
}

}  // namespace

struct QuilParameterList::Impl {
    std::vector<QuilParamValue*> values;  // one per described parameter, in order
    std::unordered_map<std::string, int> byName;
    std::vector<Binding> bindings;
    // Output interfaces by name; the list refers to them but does not delete them.
    std::unordered_map<std::string, PluginInterface*> outputs;

    ~Impl() {
        for (QuilParamValue* v : values) delete v;
    }

    int find(const char* name) const {
        if (!name) return -1;
        auto it = byName.find(name);
        return it == byName.end() ? -1 : it->second;
    }

    // An unknown name or a null field is ignored without a report. One parameter may feed several
    // fields.
    void bind(const char* name, FieldKind kind, void* field) {
        int index = find(name);
        if (index >= 0 && field) bindings.push_back({index, kind, field, 0, nullptr, nullptr});
    }
};

// A null descriptor gives an empty list in which no name is found. The descriptor is used after
// construction too, so it must outlive the list.
QuilParameterList::QuilParameterList(const QuilParameterListDesc* desc) : desc(desc), impl(new Impl) {
    int n = desc ? desc->getNumParams() : 0;
    impl->values.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QuilParamDesc* p = desc->getParamDesc(i);
        impl->values.push_back(new QuilParamValue(p->getName(), p));
        impl->byName.emplace(p->name, i);  // the first of two equal names wins
    }
}

QuilParameterList::~QuilParameterList() { delete impl; }

QuilPluginParameter* QuilParameterList::getParam(const char* name) {
    int index = impl->find(name);
    return index < 0 ? nullptr : impl->values[index];
}

// Null for a parameter that merely has its default, which lets a caller tell a given value from an
// unset one.
QuilPluginParameter* QuilParameterList::getGivenParam(const char* name) {
    return isParamSet(name) ? getParam(name) : nullptr;
}

namespace {

// The single value of a parameter object made outside the core, read at time 0 by its type.
bool readForeignValue(QuilPluginParameter& p, ParamItem& item) {
    // Texture, plug-in, matrix and transform types have no case here and are refused.
    switch (p.getParamType()) {
        case TYPE_INT: item = ParamItem::fromInt(p.getInt(0, 0.0)); return true;
        case TYPE_BOOL: item = ParamItem::fromBool(p.getBool(0, 0.0) != 0); return true;
        case TYPE_FLOAT: item = ParamItem::fromFloat(p.getFloat(0, 0.0)); return true;
        case TYPE_DOUBLE: item = ParamItem::fromDouble(p.getDouble(0, 0.0)); return true;
        case TYPE_VECTOR: item = ParamItem::fromVector(p.getVector(0, 0.0)); return true;
        case TYPE_COLOR: item = ParamItem::fromColor(p.getColor(0, 0.0)); return true;
        case TYPE_ACOLOR: item = ParamItem::fromAColor(p.getAColor(0, 0.0)); return true;
        case TYPE_STRING: {
            const char* text = p.getString(0, 0.0);
            if (!text) return false;
            item = ParamItem::fromString(text);
            return true;
        }
        default: return false;
    }
}

}  // namespace

// Returns 1 when the named parameter took the value. On failure it keeps what it had before.
int QuilParameterList::setParameter(QuilPluginParameter* value) {
    if (!value || !value->getName()) return 0;
    int index = impl->find(value->getName());
    if (index < 0) return 0;
    // A value object of this library's own class is copied with all its keys. Any other
    // implementation is read through its interface and becomes a constant.
    if (const QuilParamValue* source = dynamic_cast<const QuilParamValue*>(value)) {
        impl->values[index]->assignFrom(*source);
        return 1;
    }
    ParamItem item;
    if (!readForeignValue(*value, item)) return 0;
    impl->values[index]->setValue(item);
    return 1;
}

void QuilParameterList::collectObjects(std::vector<PluginBase*>& out) const {
    for (const QuilParamValue* value : impl->values) value->collectObjects(out);
}

int QuilParameterList::isObjectTransform(const char* name) const {
    // Answers from the descriptor, so it does not depend on whether the parameter is set.
    int index = desc ? desc->findParam(name) : -1;
    return index >= 0 && desc->getParamDesc(index)->objectTransform ? 1 : 0;
}

// This and the following overloads differ only in the kind they record. The field is not written
// until the next cacheParams.
void QuilParameterList::setParamCache(const char* name, int* field) { impl->bind(name, FieldKind::Int, field); }
void QuilParameterList::setParamCache(const char* name, bool* field) { impl->bind(name, FieldKind::Bool, field); }
void QuilParameterList::setParamCache(const char* name, float* field) { impl->bind(name, FieldKind::Float, field); }
void QuilParameterList::setParamCache(const char* name, double* field) { impl->bind(name, FieldKind::Double, field); }
void QuilParameterList::setParamCache(const char* name, Vector* field) { impl->bind(name, FieldKind::Vector, field); }
void QuilParameterList::setParamCache(const char* name, Color* field) { impl->bind(name, FieldKind::Color, field); }
void QuilParameterList::setParamCache(const char* name, AColor* field) { impl->bind(name, FieldKind::AColor, field); }
void QuilParameterList::setParamCache(const char* name, Matrix* field) { impl->bind(name, FieldKind::Matrix, field); }
void QuilParameterList::setParamCache(const char* name, Transform* field) { impl->bind(name, FieldKind::Transform, field); }
void QuilParameterList::setParamCache(const char* name, TraceTransform* field) {
    impl->bind(name, FieldKind::TraceTransform, field);
}
void QuilParameterList::setParamCache(const char* name, const char** field) { impl->bind(name, FieldKind::String, field); }
void QuilParameterList::setParamCache(const char* name, CharString* field) {
    impl->bind(name, FieldKind::CharString, field);
}
void QuilParameterList::setParamCache(const char* name, PluginBase** field) { impl->bind(name, FieldKind::Plugin, field); }
void QuilParameterList::setParamCache(const char* name, QuilPluginList* field) {
    impl->bind(name, FieldKind::PluginList, field);
}
void QuilParameterList::bindInterface(const char* name, PluginInterface** field, int fieldKind) {
    impl->bind(name, FieldKind::Interface, field);
    const int wanted = fieldKind == COLOR_TEXTURE_FIELD ? COLOR_TEXTURE_ONLY
                       : fieldKind == UVWGEN_FIELD      ? UVWGEN_ONLY
                                                        : ANY_INTERFACE;
    // A successful bind has put its binding last. Comparing the field keeps a refused bind from
    // changing the kind of a binding made for another field.
    if (!impl->bindings.empty() && impl->bindings.back().field == field) impl->bindings.back().interfaceKind = wanted;
}

int QuilParameterList::isParamSet(const char* name) const {
    const int index = name ? impl->find(name) : -1;
    return index >= 0 && impl->values[index]->isSet() ? 1 : 0;
}

namespace {

// Rounds an offset up to a multiple of align.
size_t alignUp(size_t offset, size_t align) { return (offset + align - 1) / align * align; }

}  // namespace

// Binds the parameters to one record laid out like a C struct, its members in descriptor order.
// Each offset is rounded up to the member's alignment: an int followed by an 8-byte aligned double
// gives offsets 0 and 8, since (4 + 7) / 8 * 8 = 8.
void QuilParameterList::_setParamCacheStruct(void* record) {
    // Replaces the earlier bindings, including those made through setParamCache; a null record
    // just removes them.
    impl->bindings.clear();
    if (!record) return;
    char* base = static_cast<char*>(record);
    size_t offset = 0;
    for (int i = 0; i < int(impl->values.size()); ++i) {
        FieldKind kind;
        size_t size, align;
        switch (desc->getParamDesc(i)->type) {
            // Booleans occupy a whole int in the record, unlike a field bound through the bool
            // overload.
            case TYPE_INT:
            case TYPE_BOOL: kind = FieldKind::Int, size = align = sizeof(int); break;
            case TYPE_FLOAT: kind = FieldKind::Float, size = align = sizeof(float); break;
            case TYPE_DOUBLE: kind = FieldKind::Double, size = align = sizeof(double); break;
            case TYPE_VECTOR: kind = FieldKind::Vector, size = sizeof(Vector), align = alignof(Vector); break;
            case TYPE_COLOR: kind = FieldKind::Color, size = sizeof(Color), align = alignof(Color); break;
            case TYPE_STRING: kind = FieldKind::CharString, size = sizeof(CharString), align = alignof(CharString); break;
            // Without a size for this type the offsets of later members are unknown, so binding
            // stops here. The members before it stay bound.
            default: return;
        }
        offset = alignUp(offset, align);
        impl->bindings.push_back({i, kind, base + offset, 0, nullptr, nullptr});
        offset += size;
    }
}

void QuilParameterList::setOutputParamCache(const char* name, PluginInterface* iface) {
    // Registering a name again replaces its interface; a null one reads like an output that does
    // not exist.
    if (name) impl->outputs[name] = iface;
}

PluginInterface* QuilParameterList::getOutputInterface(const char* name) const {
    if (!name) return nullptr;
    auto it = impl->outputs.find(name);
    return it == impl->outputs.end() ? nullptr : it->second;
}

namespace {

TraceTransform relativeTransform(QuilParamValue& value, double time, const TracePoint& ref) {
    TraceTransform t = value.getTraceTransform(0, time);
    const QuilParamDesc* d = value.getDesc();
    // Subtracted in the trace transform, before any conversion to Transform, so little is lost far
    // from the origin: an offset of 1000005 with a reference of 1000000 becomes 5.
    if (d && d->objectTransform) t.offs -= ref;
    return t;
}

// A float texture parameter gives a constant texture for a number, or for its default while
// unset.
PluginInterface* constantFloatTexture(QuilParamValue& value, double time, Binding& b) {
    const QuilParamDesc* d = value.getDesc();
    // The descriptor is not null here, because constantTexture checks it first.
    if (!value.isSet() && !d->hasDefault) return nullptr;
    if (!isNumber(value.getType(0, time))) return nullptr;
    // The texture is reused between calls, so the field keeps the same address while the value
    // changes with time.
    if (!b.constantFloat) b.constantFloat.reset(new ConstantFloatTexture);
    b.constantFloat->value = value.getFloat(0, time);
    // Lets the texture's user tell a number that was given from the parameter's default.
    b.constantFloat->isGiven = value.isSet();
    return b.constantFloat.get();
}

// A colour texture parameter gives a constant texture for a plain colour (alpha 1 when it has
// none) or a number (grey, alpha 1). Unset, it stays unconnected: plug-ins apply their own
// fallback for an unconnected colour.
PluginInterface* constantColorTexture(QuilParamValue& value, double time, Binding& b) {
    if (!value.isSet()) return nullptr;
    const int type = value.getType(0, time);
    if (!isColor(type) && !isNumber(type)) return nullptr;
    if (!b.constantColor) b.constantColor.reset(new ConstantColorTexture);
    if (isColor(type)) {
        b.constantColor->value = value.getAColor(0, time);
    } else {
        // A number of 0.5 becomes the colour (0.5, 0.5, 0.5) with alpha 1.
        const float grey = value.getFloat(0, time);
        b.constantColor->value = AColor(grey, grey, grey, 1.0f);
    }
    return b.constantColor.get();
}

// The constant texture a plain value stands for; null for any other parameter or value.
PluginInterface* constantTexture(QuilParamValue& value, double time, Binding& b) {
    const QuilParamDesc* d = value.getDesc();
    if (!d) return nullptr;
    if (d->type == TYPE_TEXTURE_FLOAT) return constantFloatTexture(value, time, b);
    if (d->type == TYPE_TEXTURE) return constantColorTexture(value, time, b);
    return nullptr;
}

// The interface only when it is of the kind the field holds (colour textures and UVW generators
// share their ID).
PluginInterface* ofFieldKind(PluginInterface* iface, int kind) {
    if (kind == COLOR_TEXTURE_ONLY) return asColorTexture(iface);
    if (kind == UVWGEN_ONLY) return asUVWGen(iface);
    return iface;
}

// A named output binds only when it is of the parameter's kind (a vector output is no float
// texture), as a plug-in binds by the interface the parameter expects.
PluginInterface* connectedInterface(QuilParamValue& value, double time, Binding& b) {
    // Tried first, and gives null for a plug-in reference, which then goes on to the lookup below.
    if (PluginInterface* constant = constantTexture(value, time, b)) return constant;
    PluginInterface* output = nullptr;
    PluginBase* object = value.getObject(0, time, &output);
    const InterfaceID id = value.getDesc() ? expectedInterface(*value.getDesc()) : 0;
    // An id of 0 means no particular interface is declared, so any output is accepted.
    if (output && id && output->getInterfaceID() != id) return nullptr;
    // With neither an output nor a plug-in this passes null on, which marks the field as
    // unconnected.
    if (output || !object) return ofFieldKind(output, b.interfaceKind);
    return id ? ofFieldKind(object->getInterface(id), b.interfaceKind) : nullptr;
}

void cachePluginList(QuilParamValue& value, double time, QuilPluginList& list) {
    int n = value.getCount(time);
    if (n < 0) {  // a single reference counts as a list of one
        PluginBase* one = value.getObject(0, time);
        list.set(&one, 1);
        return;
    }
    std::vector<PluginBase*> entries(n);
    // An entry that is not a plug-in reference becomes null, so positions in the list match those
    // in the parameter.
    for (int i = 0; i < n; ++i) entries[i] = value.getObject(i, time);
    list.set(entries.data(), n);
}

}  // namespace

// Refreshes all bound fields for one time and has to be called again when the time or a parameter
// changes. Unset parameters write their defaults, so fields do not keep values from an earlier
// call.
void QuilParameterList::cacheParams(double time, const TracePoint& referencePoint) {
    for (Binding& b : impl->bindings) {
        QuilParamValue& v = *impl->values[b.param];
        switch (b.kind) {
            case FieldKind::Int: *static_cast<int*>(b.field) = v.getInt(0, time); break;
            case FieldKind::Bool: *static_cast<bool*>(b.field) = v.getBool(0, time) != 0; break;
            case FieldKind::Float: *static_cast<float*>(b.field) = v.getFloat(0, time); break;
            case FieldKind::Double: *static_cast<double*>(b.field) = v.getDouble(0, time); break;
            case FieldKind::Vector: *static_cast<Vector*>(b.field) = v.getVector(0, time); break;
            case FieldKind::Color: *static_cast<Color*>(b.field) = v.getColor(0, time); break;
            case FieldKind::AColor: *static_cast<AColor*>(b.field) = v.getAColor(0, time); break;
            case FieldKind::Matrix: *static_cast<Matrix*>(b.field) = v.getMatrix(0, time); break;
            case FieldKind::Transform:
                *static_cast<Transform*>(b.field) = relativeTransform(v, time, referencePoint).toTransform();
                break;
            case FieldKind::TraceTransform:
                *static_cast<TraceTransform*>(b.field) = relativeTransform(v, time, referencePoint);
                break;
            // The field receives a pointer to the parameter's stored text, not a copy, so it must
            // be cached again after the parameter changes.
            case FieldKind::String: *static_cast<const char**>(b.field) = v.getString(0, time); break;
            case FieldKind::CharString:
                *static_cast<CharString*>(b.field) = CharString(v.getString(0, time));
                break;
            case FieldKind::Plugin: *static_cast<PluginBase**>(b.field) = v.getObject(0, time); break;
            case FieldKind::PluginList: cachePluginList(v, time, *static_cast<QuilPluginList*>(b.field)); break;
            // The field may receive a constant texture owned by this binding, so the binding is
            // passed along.
            case FieldKind::Interface: *static_cast<PluginInterface**>(b.field) = connectedInterface(v, time, b); break;
        }
    }
}

}  // namespace QUtils
