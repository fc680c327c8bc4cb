// Parameter values as the stand-in core stores them, and as a host builds them.
//
// A ParamItem is one value: a number, vector, colour, matrix, transform, string, plug-in
// reference (optionally naming one of that plug-in's outputs) or a list. Lists of ints, floats and
// vectors (and colours built with colorList) are packed into one shared array, which getIntList /
// getFloatList / getVectorList / getColorList hand out without copying; other lists hold items (lists of lists, mixed lists, plug-in lists).
//
// A QuilParamValue holds a parameter's value, constant or keyed over time. Reading at a time t:
// before the first key or after the last the nearest key's value; between two keys, numbers,
// vectors, colours, matrices and transforms are interpolated linearly in double precision
// (element by element for lists of equal length), while integers, bools, strings, references and
// lists whose lengths differ hold the value of the earlier key. An unset parameter reads its
// description's default (zero or null when it has none; an unset list is empty).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qutils/Api.h"
#include "qutils/Parameters.h"

namespace QUtils {

struct QuilParamDesc;

class QUIL_API ParamItem {
public:
    ParamItem() {}

    static ParamItem fromInt(int v);
    static ParamItem fromFloat(float v);
    static ParamItem fromDouble(double v);
    static ParamItem fromBool(bool v);
    static ParamItem fromVector(const Vector& v);
    static ParamItem fromColor(const Color& c);
    static ParamItem fromAColor(const AColor& c);
    static ParamItem fromMatrix(const Matrix& m);
    static ParamItem fromTransform(const Transform& t);
    static ParamItem fromTraceTransform(const TraceTransform& t);
    // A string item; a null s gives the empty text.
    static ParamItem fromString(const char* s);
    // A string item that holds no text at all: getString reads null (a string field binds the
    // null string), where the empty text reads "".
    static ParamItem noText();
    // A reference to a plug-in, or to the interface it publishes under an output name.
    static ParamItem fromPlugin(PluginBase* plugin, const char* output = nullptr);
    static ParamItem list(std::vector<ParamItem> items);
    static ParamItem intList(std::vector<int> values);
    static ParamItem floatList(std::vector<float> values);
    static ParamItem vectorList(std::vector<Vector> values);
    static ParamItem colorList(std::vector<Color> values);

    // Element type code (TYPE_LIST for lists; TYPE_UNSPECIFIED for an empty item).
    int getType() const { return type; }
    bool isList() const { return type == TYPE_LIST; }
    int getListCount() const;
    // Element type of a packed list (TYPE_INT, TYPE_FLOAT, TYPE_VECTOR, TYPE_COLOR), else
    // TYPE_UNSPECIFIED.
    int getPackedType() const { return packedType; }
    // Element i of a list as an item (packed elements are unpacked); empty when out of range.
    ParamItem element(int i) const;
    // Null for an item that is not a list of items or an index out of range.
    const ParamItem* itemAt(int i) const;

    int type = TYPE_UNSPECIFIED;
    double num[12] = {};  // numbers, vector/colour/acolor components, matrix columns then offset
    std::string text;     // string value, or the output name of a reference
    bool holdsText = true;  // false: a string item without text (noText)
    PluginBase* object = nullptr;
    std::vector<ParamItem> items;
    int packedType = TYPE_UNSPECIFIED;
    RefArray<int> ints;
    RefArray<float> floats;
    RefArray<Vector> vectors;
    RefArray<Color> colors;
};

// A value also answers the settable-parameter interface (getParamInterface): a setter stores a
// single value (index 0) as a key at its time, as setKey does.
class QUIL_API QuilParamValue : public QuilPluginParameter, public QuilSettableParamInterface {
public:
    // desc: the description whose defaults unset reads give (may be null).
    explicit QuilParamValue(const char* name, const QuilParamDesc* desc = nullptr);
    ~QuilParamValue() override;

    // A constant value (replaces all keys).
    void setValue(const ParamItem& item);
    // A value at a time; keys are kept in time order and a key at the same time is replaced.
    void setKey(double time, const ParamItem& item);
    // Takes the keys of another value (the core's parameter lists copy values this way).
    void assignFrom(const QuilParamValue& other);
    void clear();
    // Appends every plug-in the value refers to, in any key and any list element.
    void collectObjects(std::vector<PluginBase*>& out) const;
    bool isSet() const { return !keys.empty(); }
    const QuilParamDesc* getDesc() const { return desc; }

    const char* getName() const override { return name.c_str(); }
    int getParamType() const override;
    int getCount(double time) override;
    int getType(int index, double time) override;
    int getInt(int index, double time) override;
    float getFloat(int index, double time) override;
    double getDouble(int index, double time) override;
    int getBool(int index, double time) override;
    Vector getVector(int index, double time) override;
    Color getColor(int index, double time) override;
    AColor getAColor(int index, double time) override;
    Matrix getMatrix(int index, double time) override;
    TraceTransform getTraceTransform(int index, double time) override;
    Transform getTransform(int index, double time) override;
    const char* getString(int index, double time) override;
    PluginBase* getObject(int index, double time, PluginInterface** output = nullptr) override;
    RefArray<int> getIntList(double time) override;
    RefArray<float> getFloatList(double time) override;
    RefArray<Vector> getVectorList(double time) override;
    RefArray<Color> getColorList(double time) override;
    void* enterElement(int index) override;
    void leaveElement(void* token) override;
    PluginInterface* getParamInterface(InterfaceID id) override;

    // QuilSettableParamInterface: the core's parameters belong to no plug-in object.
    PluginBase* getPlugin() override { return nullptr; }
    void setInt(int value, int index, double time) override;
    void setFloat(float value, int index, double time) override;
    void setDouble(double value, int index, double time) override;
    void setVector(const Vector& value, int index, double time) override;
    void setColor(const Color& value, int index, double time) override;
    void setAColor(const AColor& value, int index, double time) override;
    void setString(const char* value, int index, double time) override;

private:
    // The settable interface's store: a key at time for index 0 of a single value.
    void setSingleAt(int index, double time, const ParamItem& item);
    struct Key {
        double time;
        ParamItem item;
    };
    struct Sample;
    Sample sampleAt(int index, double time);
    size_t keyIndexAt(double time) const;
    double weightAt(size_t key, double time) const;
    // The entered node of a key, or of the default while unset; null when the path is broken.
    const ParamItem* current(const Key& key) const;
    const ParamItem* nodeAt(double time) const;
    bool packedAt(double time, int packedType, const ParamItem*& earlier, const ParamItem*& later, double& w) const;

    std::string name;
    const QuilParamDesc* desc;
    std::vector<Key> keys;
    ParamItem defaultItem;
    std::vector<int> path;  // entered list elements, outermost first
};

}  // namespace QUtils
