/*
 * Stores a parameter's value as keys ordered by time and reads it at any time, interpolating where
 * the type allows. Each key holds a tagged item: numbers, text, a plug-in reference, or a list
 * that is either general or packed into one shared array. A read picks the key at or before the
 * time, follows the path of entered list elements, takes the indexed element and blends its
 * numbers toward the next key. The typed getters then convert the numbers, with a fallback on a
 * type mismatch. Changing the keys resets the path.
 */
#include "qutils/ParamValue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "framework/plugin/QuilPlugin.h"

namespace QUtils {

namespace {

// Owner of a packed list's storage.
template <class T>
class VectorOwner final : public RefCounter<T> {
public:
    explicit VectorOwner(std::vector<T> values) : storage(std::move(values)) {}
    // Deleting the owner also frees the vector, so the array's elements live exactly as long as
    // their owner.
    void destroy(T*) override { delete this; }
    std::vector<T> storage;
};

template <class T>
RefArray<T> shareVector(std::vector<T> values) {
    // An empty list needs no storage, so no owner is allocated and the default array stands for
    // it.
    if (values.empty()) return RefArray<T>();
    // The values move into the owner before their address is taken. The array points into storage,
    // which must not be resized afterwards.
    VectorOwner<T>* owner = new VectorOwner<T>(std::move(values));
    return RefArray<T>(owner->storage.data(), owner, int(owner->storage.size()));
}

// Fills num from the front, so the order of the values here is the order in which the getters read
// them back.
ParamItem numbers(int type, std::initializer_list<double> values) {
    ParamItem item;
    item.type = type;
    int i = 0;
    for (double v : values) item.num[i++] = v;
    return item;
}

ParamItem matrixItem(int type, const Matrix& m) {
    ParamItem item;
    item.type = type;
    // Element f[c][r] goes to num[c * 3 + r], so column 1, row 2 lands in num[5]. matrixOf reads
    // the same layout back.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) item.num[c * 3 + r] = m.f[c][r];
    return item;
}

bool isScalarNumber(int type) {
    return type == TYPE_INT || type == TYPE_FLOAT || type == TYPE_DOUBLE || type == TYPE_BOOL;
}

// A colour with alpha belongs here because its first three numbers are a plain colour; getVector
// and getColor simply leave the fourth out.
bool isTriple(int type) { return type == TYPE_VECTOR || type == TYPE_COLOR || type == TYPE_ACOLOR; }

// Types whose values are interpolated between keys, with their number of components.
int interpolatedComponents(int type) {
    switch (type) {
        case TYPE_FLOAT:
        case TYPE_DOUBLE: return 1;
        case TYPE_VECTOR:
        case TYPE_COLOR: return 3;
        case TYPE_ACOLOR: return 4;
        case TYPE_MATRIX: return 9;
        case TYPE_TRANSFORM: return 12;
        // Zero components means the value is held until the next key. Integers, booleans, strings,
        // plug-in references and lists end up here.
        default: return 0;
    }
}

double lerp(double a, double b, double w) { return a + (b - a) * w; }

// Truncation toward zero; a value no int holds (not finite, or beyond the int range) gives -1,
// which index and count checks reject.
int toInt(double value) {
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // The bounds are exclusive and one beyond the int range because truncation comes later:
    // -2147483648.5 still gives -2147483648.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return -1;
    return int(value);
}

// Rounded to single precision; beyond its range, the infinity of the value's sign (NaN stays).
float toFloat(double value) {
    const double overflow = 0x1.ffffffp127;  // halfway between the largest float and 2^128
    // Tested before the cast, since converting a double far outside the float range is undefined
    // in C++. A value just above the largest float but below the halfway point still rounds down
    // to that float.
    if (value >= overflow) return HUGE_VALF;
    if (value <= -overflow) return -HUGE_VALF;
    return float(value);
}

// Nine numbers, column by column.
Matrix matrixOf(const double* num) {
    Matrix m;
    for (int c = 0; c < 3; ++c) m.f[c] = Vector(toFloat(num[c * 3]), toFloat(num[c * 3 + 1]), toFloat(num[c * 3 + 2]));
    return m;
}

// The default a parameter reads while it is unset.
ParamItem defaultOf(const QuilParamDesc* d) {
    if (!d) return ParamItem();
    // An unset list parameter reads as an empty list, so getCount gives 0 and not PARAM_SINGLE.
    if (d->count != PARAM_SINGLE) return ParamItem::list({});
    // Consulted for the texture types alone. Plain types use their default field regardless, while
    // a texture without a default gives an untyped item that the typed getters treat as no value.
    bool has = d->hasDefault != 0;
    switch (d->type) {
        case TYPE_INT: return ParamItem::fromInt(d->intDefault);
        case TYPE_BOOL: return ParamItem::fromBool(d->intDefault != 0);
        case TYPE_FLOAT: return ParamItem::fromFloat(d->floatDefault);
        case TYPE_DOUBLE: return ParamItem::fromDouble(d->doubleDefault);
        case TYPE_VECTOR: return ParamItem::fromVector(d->vectorDefault);
        case TYPE_COLOR: return ParamItem::fromColor(d->colorDefault);
        case TYPE_ACOLOR: return ParamItem::fromAColor(d->acolorDefault);
        case TYPE_MATRIX: return ParamItem::fromMatrix(d->matrixDefault);
        case TYPE_TRANSFORM: return ParamItem::fromTransform(d->transformDefault);
        case TYPE_STRING: return ParamItem::fromString(d->stringDefault.c_str());
        case TYPE_TEXTURE: return has ? ParamItem::fromAColor(d->acolorDefault) : ParamItem();
        case TYPE_TEXTURE_FLOAT: return has ? ParamItem::fromFloat(d->floatDefault) : ParamItem();
        case TYPE_TEXTURE_INT: return has ? ParamItem::fromInt(d->intDefault) : ParamItem();
        case TYPE_TEXTURE_VECTOR: return has ? ParamItem::fromVector(d->vectorDefault) : ParamItem();
        default: return ParamItem();
    }
}

// Element index of a container: the container itself for index 0 of a single value; a packed
// element is unpacked into scratch.
const ParamItem* elementOf(const ParamItem* container, int index, ParamItem& scratch) {
    // The result may point at scratch, so the caller must keep scratch alive and unchanged while
    // using it.
    if (!container) return nullptr;
    if (!container->isList()) return index == 0 ? container : nullptr;
    // A general list has stored items, so the pointer goes straight to one; itemAt does the range
    // check.
    if (container->getPackedType() == TYPE_UNSPECIFIED) return container->itemAt(index);
    if (index < 0 || index >= container->getListCount()) return nullptr;
    scratch = container->element(index);
    return &scratch;
}

}  // namespace

ParamItem ParamItem::fromInt(int v) { return numbers(TYPE_INT, {double(v)}); }
ParamItem ParamItem::fromFloat(float v) { return numbers(TYPE_FLOAT, {double(v)}); }
ParamItem ParamItem::fromDouble(double v) { return numbers(TYPE_DOUBLE, {v}); }
ParamItem ParamItem::fromBool(bool v) { return numbers(TYPE_BOOL, {v ? 1.0 : 0.0}); }
ParamItem ParamItem::fromVector(const Vector& v) { return numbers(TYPE_VECTOR, {v.x, v.y, v.z}); }
ParamItem ParamItem::fromColor(const Color& c) { return numbers(TYPE_COLOR, {c.r, c.g, c.b}); }
ParamItem ParamItem::fromAColor(const AColor& c) {
    return numbers(TYPE_ACOLOR, {c.color.r, c.color.g, c.color.b, c.alpha});
}
ParamItem ParamItem::fromMatrix(const Matrix& m) { return matrixItem(TYPE_MATRIX, m); }
// Goes through TraceTransform so that both transform types share one item layout: nine matrix
// numbers, then the offset in num[9] to num[11].
ParamItem ParamItem::fromTransform(const Transform& t) { return fromTraceTransform(TraceTransform(t)); }
ParamItem ParamItem::fromTraceTransform(const TraceTransform& t) {
    ParamItem item = matrixItem(TYPE_TRANSFORM, t.m);
    item.num[9] = t.offs.x;
    item.num[10] = t.offs.y;
    item.num[11] = t.offs.z;
    return item;
}
ParamItem ParamItem::fromString(const char* s) {
    ParamItem item;
    item.type = TYPE_STRING;
    // A null pointer becomes the empty string here. A caller that must keep the two apart uses
    // noText for null.
    item.text = s ? s : "";
    return item;
}
// Makes a string item that reads back as a null pointer. It still has the type TYPE_STRING, so a
// key holding it hides the default.
ParamItem ParamItem::noText() {
    ParamItem item;
    item.type = TYPE_STRING;
    item.holdsText = false;
    return item;
}
ParamItem ParamItem::fromPlugin(PluginBase* plugin, const char* output) {
    ParamItem item;
    item.type = TYPE_PLUGIN;
    item.object = plugin;
    // The text of a plug-in item names one of the plug-in's outputs; left empty, the item refers
    // to the plug-in as a whole. getObject resolves the name when the value is read.
    if (output) item.text = output;
    return item;
}
// Makes a general list, whose elements may differ in type and may be lists themselves. The packed
// makers below store one element type each.
ParamItem ParamItem::list(std::vector<ParamItem> elements) {
    ParamItem item;
    item.type = TYPE_LIST;
    item.items = std::move(elements);
    return item;
}
// A packed list keeps its values in the shared array and leaves items empty. itemAt therefore
// finds nothing in it, and element builds an item on request.
ParamItem ParamItem::intList(std::vector<int> values) {
    ParamItem item;
    item.type = TYPE_LIST;
    item.packedType = TYPE_INT;
    item.ints = shareVector(std::move(values));
    return item;
}
ParamItem ParamItem::floatList(std::vector<float> values) {
    ParamItem item;
    item.type = TYPE_LIST;
    item.packedType = TYPE_FLOAT;
    item.floats = shareVector(std::move(values));
    return item;
}
ParamItem ParamItem::vectorList(std::vector<Vector> values) {
    ParamItem item;
    item.type = TYPE_LIST;
    item.packedType = TYPE_VECTOR;
    item.vectors = shareVector(std::move(values));
    return item;
}

ParamItem ParamItem::colorList(std::vector<Color> values) {
    ParamItem item;
    item.type = TYPE_LIST;
    item.packedType = TYPE_COLOR;
    item.colors = shareVector(std::move(values));
    return item;
}

// Gives 0 for a single value as well as for an empty list; getCount is the method that tells them
// apart.
int ParamItem::getListCount() const {
    if (!isList()) return 0;
    switch (packedType) {
        case TYPE_INT: return ints.count;
        case TYPE_FLOAT: return floats.count;
        case TYPE_VECTOR: return vectors.count;
        case TYPE_COLOR: return colors.count;
        default: return int(items.size());
    }
}

ParamItem ParamItem::element(int i) const {
    // A bad index gives an untyped item rather than an error.
    if (!isList() || i < 0 || i >= getListCount()) return ParamItem();
    switch (packedType) {
        case TYPE_INT: return fromInt(ints[i]);
        case TYPE_FLOAT: return fromFloat(floats[i]);
        case TYPE_VECTOR: return fromVector(vectors[i]);
        case TYPE_COLOR: return fromColor(colors[i]);
        default: return items[i];
    }
}

// Gives a pointer to the stored element, valid while the list is unchanged. Packed lists give null
// because they have no stored item to point at.
const ParamItem* ParamItem::itemAt(int i) const {
    if (!isList() || packedType != TYPE_UNSPECIFIED || i < 0 || i >= int(items.size())) return nullptr;
    return &items[i];
}

// One element read at a time: the element of the earlier key (stored, or unpacked into
// scratch), its numbers interpolated toward the later key's element.
struct QuilParamValue::Sample {
    const ParamItem* item = nullptr;  // null: no such element
    ParamItem scratch;
    // Held in double precision, so blending and transform offsets are not rounded before a getter
    // converts them.
    double num[12] = {};
};

// The default becomes an item once, here. The descriptor is consulted again by later calls, so it
// must outlive the parameter; with a null one the type comes from the first key.
QuilParamValue::QuilParamValue(const char* name, const QuilParamDesc* desc)
    : name(name ? name : ""), desc(desc), defaultItem(defaultOf(desc)) {}

QuilParamValue::~QuilParamValue() {}

// Replaces the whole animation with one key. With a single key the weight is 0 at any time, so its
// time of 0.0 does not matter and the value is constant.
void QuilParamValue::setValue(const ParamItem& item) {
    keys.clear();
    keys.push_back({0.0, item});
    // The path holds element indices into the old lists, which may not exist in the new value.
    path.clear();
}

void QuilParamValue::setKey(double time, const ParamItem& item) {
    // Finds the first key not before the time. With keys at 0 and 10, a time of 5 is inserted
    // between them, while 10 replaces the second key's item. Times thus stay sorted and distinct,
    // which keyIndexAt needs and which keeps weightAt from dividing by zero.
    auto at = std::lower_bound(keys.begin(), keys.end(), time, [](const Key& k, double t) { return k.time < t; });
    if (at != keys.end() && at->time == time)
        at->item = item;
    else
        keys.insert(at, {time, item});
    path.clear();
}

// Copies the keys alone. The name, descriptor and default stay those of this parameter, so an
// unset source makes it read its own default again.
void QuilParamValue::assignFrom(const QuilParamValue& other) {
    keys = other.keys;
    path.clear();
}

// Without keys the parameter counts as unset and reads its default.
void QuilParamValue::clear() {
    keys.clear();
    path.clear();
}

namespace {
// Recurses into nested lists. Null references are skipped, and a plug-in referenced twice is added
// twice.
void collectItemObjects(const ParamItem& item, std::vector<PluginBase*>& out) {
    if (item.object) out.push_back(item.object);
    for (const ParamItem& element : item.items) collectItemObjects(element, out);
}
}  // namespace

void QuilParamValue::collectObjects(std::vector<PluginBase*>& out) const {
    // Goes through the keys of all times, so plug-ins that are referenced at some other moment are
    // found too.
    for (const Key& key : keys) collectItemObjects(key.item, out);
}

int QuilParamValue::getParamType() const {
    // The declared type wins over that of the stored value: a float texture parameter holding a
    // plain number still reports TYPE_TEXTURE_FLOAT. Use getType for the type of the value itself.
    if (desc) return desc->type;
    return keys.empty() ? TYPE_UNSPECIFIED : keys[0].item.type;
}

// Follows the entered indices down from the key's item; with an empty path that is the item
// itself. Keys may hold lists of different shapes, so the element can be absent in one of them,
// which gives null.
const ParamItem* QuilParamValue::current(const Key& key) const {
    const ParamItem* node = &key.item;
    for (int index : path) {
        node = node->itemAt(index);
        if (!node) return nullptr;
    }
    return node;
}

// With keys at 0, 10 and 20, time 12 gives 1, time 20 gives 2 and time -5 gives 0.
size_t QuilParamValue::keyIndexAt(double time) const {
    // The last key at or before the time; the first when the time is before all keys.
    size_t k = 0;
    while (k + 1 < keys.size() && keys[k + 1].time <= time) ++k;
    return k;
}

double QuilParamValue::weightAt(size_t k, double time) const {
    // Before the first key and from the last key on, the value is held, not extrapolated. Callers
    // rely on a nonzero weight meaning that key k + 1 exists.
    if (k + 1 >= keys.size() || time <= keys[k].time) return 0.0;
    // With keys at 10 and 20, time 12.5 gives 2.5 / 10 = 0.25.
    return (time - keys[k].time) / (keys[k + 1].time - keys[k].time);
}

const ParamItem* QuilParamValue::nodeAt(double time) const {
    // The default answers only at the top level, since no element of it can have been entered.
    if (keys.empty()) return path.empty() ? &defaultItem : nullptr;
    return current(keys[keyIndexAt(time)]);
}

// The common path of the single-value getters. Float keys of 1.0 at time 0 and 3.0 at time 10 read
// at time 5 give a weight of 0.5 and num[0] = 2.0. The item keeps the earlier key's type, text and
// object.
QuilParamValue::Sample QuilParamValue::sampleAt(int index, double time) {
    Sample s;
    s.item = elementOf(nodeAt(time), index, s.scratch);
    if (!s.item) return s;
    // Copied before the checks below, so each early return already carries the earlier key's
    // numbers.
    for (int i = 0; i < 12; ++i) s.num[i] = s.item->num[i];
    if (keys.empty()) return s;
    size_t k = keyIndexAt(time);
    double w = weightAt(k, time);
    int n = interpolatedComponents(s.item->type);
    if (n == 0 || w == 0.0) return s;
    ParamItem laterScratch;
    const ParamItem* later = elementOf(current(keys[k + 1]), index, laterScratch);
    // Keys of different types are not blended: from a float key to an integer key the float is
    // held until the later key's time.
    if (later && later->type == s.item->type)
        for (int i = 0; i < n; ++i) s.num[i] = lerp(s.item->num[i], later->num[i], w);
    return s;
}

// Gives PARAM_SINGLE for a single value, so it can be told from a list of one, and 0 when the
// entered element is absent at this time.
int QuilParamValue::getCount(double time) {
    const ParamItem* node = nodeAt(time);
    if (!node) return 0;
    return node->isList() ? node->getListCount() : PARAM_SINGLE;
}

int QuilParamValue::getType(int index, double time) {
    Sample s = sampleAt(index, time);
    return s.item ? s.item->type : TYPE_UNSPECIFIED;
}

// Conversion follows interpolation and truncates: a float blended to 2.9 gives 2, and -2.9 gives
// -2. A value outside the int range gives -1, while a type that is not a number gives 0.
int QuilParamValue::getInt(int index, double time) {
    Sample s = sampleAt(index, time);
    return s.item && isScalarNumber(s.item->type) ? toInt(s.num[0]) : 0;
}

float QuilParamValue::getFloat(int index, double time) {
    Sample s = sampleAt(index, time);
    return s.item && isScalarNumber(s.item->type) ? toFloat(s.num[0]) : 0.0f;
}

double QuilParamValue::getDouble(int index, double time) {
    Sample s = sampleAt(index, time);
    return s.item && isScalarNumber(s.item->type) ? s.num[0] : 0.0;
}

int QuilParamValue::getBool(int index, double time) {
    Sample s = sampleAt(index, time);
    return s.item && isScalarNumber(s.item->type) && s.num[0] != 0.0 ? 1 : 0;
}

Vector QuilParamValue::getVector(int index, double time) {
    Sample s = sampleAt(index, time);
    // Vectors and colours convert into each other component by component; a plain number does not
    // widen into a triple.
    if (!s.item || !isTriple(s.item->type)) return Vector();
    return Vector(toFloat(s.num[0]), toFloat(s.num[1]), toFloat(s.num[2]));
}

Color QuilParamValue::getColor(int index, double time) {
    Sample s = sampleAt(index, time);
    if (!s.item || !isTriple(s.item->type)) return Color();
    return Color(toFloat(s.num[0]), toFloat(s.num[1]), toFloat(s.num[2]));
}

AColor QuilParamValue::getAColor(int index, double time) {
    Sample s = sampleAt(index, time);
    if (!s.item || !isTriple(s.item->type)) return AColor();
    // Types without an alpha of their own count as opaque.
    float alpha = s.item->type == TYPE_ACOLOR ? toFloat(s.num[3]) : 1.0f;
    return AColor(toFloat(s.num[0]), toFloat(s.num[1]), toFloat(s.num[2]), alpha);
}

Matrix QuilParamValue::getMatrix(int index, double time) {
    Sample s = sampleAt(index, time);
    // A transform also answers here, with its matrix part; the offset is dropped.
    if (!s.item || (s.item->type != TYPE_MATRIX && s.item->type != TYPE_TRANSFORM)) return Matrix(0.0f);
    return matrixOf(s.num);
}

TraceTransform QuilParamValue::getTraceTransform(int index, double time) {
    Sample s = sampleAt(index, time);
    if (!s.item || (s.item->type != TYPE_MATRIX && s.item->type != TYPE_TRANSFORM)) return TraceTransform(0);
    TraceTransform t(matrixOf(s.num), TracePoint());
    // The offset goes in without toFloat, so it keeps the precision in which it was stored. A
    // plain matrix leaves the offset at TracePoint().
    if (s.item->type == TYPE_TRANSFORM) t.offs = TracePoint(s.num[9], s.num[10], s.num[11]);
    return t;
}

Transform QuilParamValue::getTransform(int index, double time) { return getTraceTransform(index, time).toTransform(); }

// Null means no string at this index or an item made by noText; an empty string comes back as a
// valid pointer. The pointer refers to the stored item, so changing the keys can invalidate it.
const char* QuilParamValue::getString(int index, double time) {
    Sample s = sampleAt(index, time);
    // Strings are never packed, so the item is stored and its text outlives the call.
    const bool text = s.item && s.item->type == TYPE_STRING && s.item->holdsText && s.item != &s.scratch;
    return text ? s.item->text.c_str() : nullptr;
}

PluginBase* QuilParamValue::getObject(int index, double time, PluginInterface** output) {
    // Cleared first, so the caller can read output after any of the returns below.
    if (output) *output = nullptr;
    Sample s = sampleAt(index, time);
    if (!s.item || s.item->type != TYPE_PLUGIN) return nullptr;
    PluginBase* object = s.item->object;
    // The plug-in itself is returned whether or not it has an output of that name; output then
    // stays null.
    if (output && object && !s.item->text.empty()) {
        QuilPluginInterface* qpi = static_cast<QuilPluginInterface*>(object->getInterface(InterfaceIDs::QuilPlugin));
        QuilParameterList* list = qpi ? qpi->getParameterList() : nullptr;
        *output = list ? list->getOutputInterface(s.item->text.c_str()) : nullptr;
    }
    return object;
}

namespace {

// Both arrays must have the same count, which the callers check. The result goes into a new array,
// so the arrays stored in the keys stay unchanged.
RefArray<float> interpolatedList(const RefArray<float>& a, const RefArray<float>& b, double w) {
    std::vector<float> out(a.count);
    for (int i = 0; i < a.count; ++i) out[i] = float(lerp(a[i], b[i], w));
    return shareVector(std::move(out));
}

RefArray<Vector> interpolatedList(const RefArray<Vector>& a, const RefArray<Vector>& b, double w) {
    std::vector<Vector> out(a.count);
    for (int i = 0; i < a.count; ++i)
        out[i] = Vector(float(lerp(a[i].x, b[i].x, w)), float(lerp(a[i].y, b[i].y, w)), float(lerp(a[i].z, b[i].z, w)));
    return shareVector(std::move(out));
}

RefArray<Color> interpolatedList(const RefArray<Color>& a, const RefArray<Color>& b, double w) {
    std::vector<Color> out(a.count);
    for (int i = 0; i < a.count; ++i)
        out[i] = Color(float(lerp(a[i].r, b[i].r, w)), float(lerp(a[i].g, b[i].g, w)), float(lerp(a[i].b, b[i].b, w)));
    return shareVector(std::move(out));
}

}  // namespace

// Finds the packed lists on both sides of the time. It returns true when the earlier key holds a
// list of the wanted packing; later is set only when there is a matching list to blend toward.
// Unset parameters fail, since a default is never packed.
bool QuilParamValue::packedAt(double time, int packedType, const ParamItem*& earlier, const ParamItem*& later,
                              double& w) const {
    earlier = later = nullptr;
    w = 0.0;
    if (keys.empty()) return false;
    size_t k = keyIndexAt(time);
    earlier = current(keys[k]);
    if (!earlier || !earlier->isList() || earlier->packedType != packedType) return false;
    w = weightAt(k, time);
    // A positive weight guarantees a following key, so the index k + 1 is valid.
    if (w > 0.0) {
        later = current(keys[k + 1]);
        if (later && (!later->isList() || later->packedType != packedType)) later = nullptr;
    }
    return true;
}

RefArray<int> QuilParamValue::getIntList(double time) {
    const ParamItem *a, *b;
    double w;
    // Integers hold the earlier key's value: the stored array is handed out as it is.
    return packedAt(time, TYPE_INT, a, b, w) ? a->ints : RefArray<int>();
}

RefArray<float> QuilParamValue::getFloatList(double time) {
    const ParamItem *a, *b;
    double w;
    if (!packedAt(time, TYPE_FLOAT, a, b, w)) return RefArray<float>();
    // Elements are paired by index, so blending needs equal counts. From a list of 3 to a list of
    // 5, the earlier 3 are held until the later key.
    if (b && b->floats.count == a->floats.count) return interpolatedList(a->floats, b->floats, w);
    return a->floats;
}

RefArray<Vector> QuilParamValue::getVectorList(double time) {
    const ParamItem *a, *b;
    double w;
    if (!packedAt(time, TYPE_VECTOR, a, b, w)) return RefArray<Vector>();
    if (b && b->vectors.count == a->vectors.count) return interpolatedList(a->vectors, b->vectors, w);
    return a->vectors;
}

RefArray<Color> QuilParamValue::getColorList(double time) {
    const ParamItem *a, *b;
    double w;
    if (!packedAt(time, TYPE_COLOR, a, b, w)) return RefArray<Color>();
    if (b && b->colors.count == a->colors.count) return interpolatedList(a->colors, b->colors, w);
    return a->colors;
}

// Makes later reads work inside one element of a list: after enterElement(2), index 0 means the
// first entry of that element. Calls may nest, and each successful one should be paired with
// leaveElement.
void* QuilParamValue::enterElement(int index) {
    // The element must be a stored item of the earliest key (packed elements are numbers).
    const ParamItem* node = keys.empty() ? nullptr : current(keys[0]);
    if (!node || !node->itemAt(index)) return nullptr;
    path.push_back(index);
    // The token is the new depth, starting at 1, so it differs from the null that signals failure.
    return reinterpret_cast<void*>(uintptr_t(path.size()));
}

void QuilParamValue::leaveElement(void* token) {
    size_t depth = size_t(reinterpret_cast<uintptr_t>(token));
    // Goes back to the depth before the matching enter and so also drops elements entered later:
    // at depth 3, token 2 leaves depth 1. Null and tokens deeper than the path are ignored.
    if (depth >= 1 && depth <= path.size()) path.resize(depth - 1);
}

PluginInterface* QuilParamValue::getParamInterface(InterfaceID id) {
    return id == QuilSettableParamInterface::interfaceID ? static_cast<QuilSettableParamInterface*>(this) : nullptr;
}

void QuilParamValue::setSingleAt(int index, double time, const ParamItem& item) {
    // These setters handle single values only. Another index, or a parameter declared as a list,
    // is ignored without a report.
    if (index != 0 || (desc && desc->count != PARAM_SINGLE)) return;
    // Adds a key rather than replacing the value, so setting two different times makes an
    // animation.
    setKey(time, item);
}

void QuilParamValue::setInt(int value, int index, double time) { setSingleAt(index, time, ParamItem::fromInt(value)); }
void QuilParamValue::setFloat(float value, int index, double time) { setSingleAt(index, time, ParamItem::fromFloat(value)); }
void QuilParamValue::setDouble(double value, int index, double time) { setSingleAt(index, time, ParamItem::fromDouble(value)); }
void QuilParamValue::setVector(const Vector& value, int index, double time) {
    setSingleAt(index, time, ParamItem::fromVector(value));
}
void QuilParamValue::setColor(const Color& value, int index, double time) { setSingleAt(index, time, ParamItem::fromColor(value)); }
void QuilParamValue::setAColor(const AColor& value, int index, double time) {
    setSingleAt(index, time, ParamItem::fromAColor(value));
}
void QuilParamValue::setString(const char* value, int index, double time) {
    // Null is stored as noText so that getString returns null again and not an empty string.
    setSingleAt(index, time, value ? ParamItem::fromString(value) : ParamItem::noText());
}

}  // namespace QUtils
