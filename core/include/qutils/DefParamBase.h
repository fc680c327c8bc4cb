// Parameter objects that a plug-in makes itself, to hand values to the parameter list of a
// plug-in it created (QuilParameterList::setParameter). DefParamBase answers every query with a
// neutral value: a single value (count -1) of type code 10000, zeros and nulls. Derived classes
// hold a value and override its getter and type. Header-only: compiled into the plug-in.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Parameters.h"

namespace QUtils {

class DefParamBase : public QuilPluginParameter, public PluginBase {
public:
    static constexpr int typeCodeNone = 10000;

    // The name is kept, not copied: it must outlive the object.
    explicit DefParamBase(const char* name) : paramName(name) {}

    const char* getName() const override { return paramName; }
    int getParamType() const override { return typeCodeNone; }
    int getCount(double) override { return -1; }
    int getType(int, double) override { return getParamType(); }
    int getInt(int, double) override { return 0; }
    float getFloat(int, double) override { return 0.0f; }
    double getDouble(int, double) override { return 0.0; }
    int getBool(int, double) override { return 0; }
    Vector getVector(int, double) override { return Vector(0.0f, 0.0f, 0.0f); }
    Color getColor(int, double) override { return Color(0.0f, 0.0f, 0.0f); }
    AColor getAColor(int, double) override { return AColor(0.0f, 0.0f, 0.0f, 0.0f); }
    Matrix getMatrix(int, double) override { return Matrix(0.0f); }
    TraceTransform getTraceTransform(int, double) override { return TraceTransform(0); }
    Transform getTransform(int, double) override { return Transform(0); }
    const char* getString(int, double) override { return nullptr; }
    PluginBase* getObject(int, double, PluginInterface** output) override {
        if (output) *output = nullptr;
        return nullptr;
    }
    RefArray<int> getIntList(double) override { return RefArray<int>(); }
    RefArray<float> getFloatList(double) override { return RefArray<float>(); }
    RefArray<Vector> getVectorList(double) override { return RefArray<Vector>(); }
    void* enterElement(int) override { return nullptr; }
    void leaveElement(void*) override {}
    // The object's interface list (PluginBase::getInterface and its overrides).
    PluginInterface* getParamInterface(InterfaceID id) override { return getInterface(id); }

private:
    const char* paramName;
};

}  // namespace QUtils
