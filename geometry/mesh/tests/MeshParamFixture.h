// Parameter values for mesh set-up tests: a small stand-in for the core's parameter objects
// that can hand lists over as shared arrays or only element by element, and that counts the
// references the mesh keeps to its storage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/plugin/RefArray.h"
#include "geometry/mesh/MeshStore.h"
#include "qutils/Parameters.h"
#include "qutils/ProgressCallback.h"

namespace meshtest {

using QUtils::Vector;

struct Value {
    enum Kind { Ints, Vectors, Float, Bool, List } kind = List;
    bool single = false;  // a single value (count -1) rather than a list
    std::vector<int> ints;
    std::vector<Vector> vectors;
    float number = 0.0f;
    std::vector<Value> items;

    static Value intList(std::vector<int> v) { Value r; r.kind = Ints; r.ints = std::move(v); return r; }
    static Value vectorList(std::vector<Vector> v) { Value r; r.kind = Vectors; r.vectors = std::move(v); return r; }
    static Value singleInt(int v) { Value r = intList({v}); r.single = true; return r; }
    static Value singleFloat(float v) { Value r; r.kind = Float; r.single = true; r.number = v; return r; }
    static Value singleBool(bool v) { Value r; r.kind = Bool; r.single = true; r.number = v ? 1.0f : 0.0f; return r; }
    static Value list(std::vector<Value> v) { Value r; r.kind = List; r.items = std::move(v); return r; }
    // One map channel: [channel number, vertices, faces].
    static Value channel(int number, std::vector<Vector> uvw, std::vector<int> faces) {
        return list({singleInt(number), vectorList(std::move(uvw)), intList(std::move(faces))});
    }
};

// Counts the handles that share a list; never frees (the parameter keeps the storage).
template <class T>
class CountingOwner : public QUtils::RefCounter<T> {
public:
    void destroy(T*) override { destroyed = true; }
    bool destroyed = false;
    ~CountingOwner() override {}
};

class FakeParam : public QUtils::QuilPluginParameter {
public:
    // shared: int and vector lists are handed over as shared arrays; else element by element.
    explicit FakeParam(Value v, bool shared = true) : root(std::move(v)), shared(shared) { path.push_back(&root); }

    const char* getName() const override { return "fake"; }
    int getParamType() const override { return typeOf(root); }
    int getCount(double) override {
        ++calls;
        const Value& v = cur();
        if (v.single) return -1;
        switch (v.kind) {
            case Value::Ints: return int(v.ints.size());
            case Value::Vectors: return int(v.vectors.size());
            case Value::List: return int(v.items.size());
            default: return -1;
        }
    }
    int getType(int i, double) override {
        const Value& v = cur();
        if (v.kind == Value::List)
            return i >= 0 && i < int(v.items.size()) ? typeOf(v.items[size_t(i)]) : QUtils::TYPE_UNSPECIFIED;
        return typeOf(v);
    }
    int getInt(int i, double) override { return int(number(i)); }
    float getFloat(int i, double) override { return float(number(i)); }
    double getDouble(int i, double) override { return number(i); }
    int getBool(int i, double) override { return number(i) != 0.0 ? 1 : 0; }
    Vector getVector(int i, double) override {
        ++elementReads;
        const Value& v = cur();
        return v.kind == Value::Vectors && i >= 0 && i < int(v.vectors.size()) ? v.vectors[size_t(i)] : Vector();
    }
    QUtils::Color getColor(int, double) override { return QUtils::Color(); }
    QUtils::AColor getAColor(int, double) override { return QUtils::AColor(); }
    QUtils::Matrix getMatrix(int, double) override { return QUtils::Matrix(); }
    QUtils::TraceTransform getTraceTransform(int, double) override { return QUtils::TraceTransform(); }
    QUtils::Transform getTransform(int, double) override { return QUtils::Transform(); }
    const char* getString(int, double) override { return nullptr; }
    PluginBase* getObject(int, double, PluginInterface** output) override {
        if (output) *output = nullptr;
        return nullptr;
    }
    QUtils::RefArray<int> getIntList(double) override {
        Value& v = cur();
        if (!shared || v.kind != Value::Ints || v.single) return QUtils::RefArray<int>();
        return share(intOwners, v.ints.data(), int(v.ints.size()));
    }
    QUtils::RefArray<float> getFloatList(double) override { return QUtils::RefArray<float>(); }
    QUtils::RefArray<Vector> getVectorList(double) override {
        Value& v = cur();
        if (!shared || v.kind != Value::Vectors) return QUtils::RefArray<Vector>();
        return share(vectorOwners, v.vectors.data(), int(v.vectors.size()));
    }
    void* enterElement(int i) override {
        Value& v = cur();
        if (v.kind != Value::List || i < 0 || i >= int(v.items.size())) return nullptr;
        path.push_back(&v.items[size_t(i)]);
        return path.back();
    }
    void leaveElement(void* token) override {
        if (token && path.size() > 1 && path.back() == token) path.pop_back();
    }

    // References the mesh still holds to each shared list (the parameter's own not counted).
    int sharedReferences() const {
        int n = 0;
        for (auto& o : intOwners) n += o->refCount - 1;
        for (auto& o : vectorOwners) n += o->refCount - 1;
        return n;
    }
    int elementReads = 0;
    int calls = 0;  // count queries

private:
    static int typeOf(const Value& v) {
        switch (v.kind) {
            case Value::Ints: return QUtils::TYPE_INT;
            case Value::Vectors: return QUtils::TYPE_VECTOR;
            case Value::Float: return QUtils::TYPE_FLOAT;
            case Value::Bool: return QUtils::TYPE_BOOL;
            default: return QUtils::TYPE_LIST;
        }
    }
    Value& cur() { return *path.back(); }
    double number(int i) {
        ++elementReads;
        const Value& v = cur();
        if (v.kind == Value::List)  // element i of a list of values
            return i >= 0 && i < int(v.items.size()) ? valueOf(v.items[size_t(i)], 0) : 0.0;
        return valueOf(v, i);
    }
    static double valueOf(const Value& v, int i) {
        if (v.kind == Value::Ints) return i >= 0 && i < int(v.ints.size()) ? v.ints[size_t(i)] : 0;
        if (v.kind == Value::Float || v.kind == Value::Bool) return i == 0 ? v.number : 0.0;
        return 0.0;
    }
    template <class T>
    QUtils::RefArray<T> share(std::vector<std::unique_ptr<CountingOwner<T>>>& owners, T* data, int n) {
        owners.emplace_back(new CountingOwner<T>);
        CountingOwner<T>* owner = owners.back().get();
        ++owner->refCount;  // the handed-out handle's reference
        return QUtils::RefArray<T>(data, owner, n);
    }

    Value root;
    bool shared;
    std::vector<Value*> path;
    std::vector<std::unique_ptr<CountingOwner<int>>> intOwners;
    std::vector<std::unique_ptr<CountingOwner<Vector>>> vectorOwners;
};

// One parameter of a source. A replaced value stays alive until the program ends, since
// meshes made from it keep sharing its storage.
class ParamSlot {
public:
    ParamSlot& operator=(std::unique_ptr<FakeParam> p) {
        retire();
        current = std::move(p);
        return *this;
    }
    void reset() { retire(); }
    FakeParam* get() const { return current.get(); }
    FakeParam* operator->() const { return current.get(); }

private:
    void retire() {
        static std::vector<std::unique_ptr<FakeParam>> retired;
        if (current) retired.push_back(std::move(current));
    }
    std::unique_ptr<FakeParam> current;
};

// A mesh source's parameters; set the ones a test needs, then make() a mesh from them.
struct MeshSource {
    ParamSlot vertices, faces, normals, faceNormals, mapChannels, edgeVisibility, smoothDerivs, faceMtlIDs,
        weldThreshold, smoothUVBorders;
    std::string name = "mesh1";

    MeshParams params() const {
        MeshParams p;
        p.vertices = vertices.get();
        p.faces = faces.get();
        p.normals = normals.get();
        p.faceNormals = faceNormals.get();
        p.map_channels = mapChannels.get();
        p.edge_visibility = edgeVisibility.get();
        p.smooth_derivs = smoothDerivs.get();
        p.face_mtlIDs = faceMtlIDs.get();
        p.weld_threshold = weldThreshold.get();
        p.smooth_uv_borders = smoothUVBorders.get();
        p.name = name.c_str();
        return p;
    }
    // A set-up mesh; messages go to log when given.
    std::unique_ptr<MeshInfoTime> make(QUtils::ProgressCallback* log = nullptr) const {
        std::unique_ptr<MeshInfoTime> mesh(new MeshInfoTime(params(), 0.0));
        mesh->setup(log);
        return mesh;
    }
};

inline std::unique_ptr<FakeParam> param(Value v, bool shared = true) {
    return std::unique_ptr<FakeParam>(new FakeParam(std::move(v), shared));
}

// Messages as recorded, texts only.
inline std::vector<std::string> texts(QUtils::ProgressCallback& log) {
    std::vector<std::string> out;
    for (auto& m : log.getMessages()) out.push_back(m.text);
    return out;
}

}  // namespace meshtest
