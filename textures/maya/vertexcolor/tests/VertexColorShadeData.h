// A hit's shade data for vertex colour tests: map channels with set coordinates and default
// weights, and named vertex colour sets ("EXT_VERTEX_COLOR_SET") that answer a set colour and
// missing weight and remember what they were asked.
#pragma once

#include <string>

#include "qutils/MappedSurface.h"
#include "qutils/VertexColorSet.h"

namespace mayatest {

using namespace QUtils;

class VertexColorShadeData : public PluginBase, public MappedSurface, public VertexColorSetInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == MappedSurfaceID) return static_cast<MappedSurface*>(this);
        if (id == VertexColorSetInterface::interfaceID) return static_cast<VertexColorSetInterface*>(this);
        return nullptr;
    }
    PluginBase* getPlugin() override { return this; }

    Transform getUVWTransform(const QuilContext&, int channel) override {
        askedChannel = channel;
        return Transform(Matrix(1.0f), uvw);
    }
    float getUVWWeight(const QuilContext&, int channel) override {
        askedChannel = channel;
        return channelWeight;
    }

    void getVertexColor(AColor& result, QuilContext&, const char* setName, float& weight, int preset) override {
        ++calls;
        askedName = setName ? setName : "<none>";
        askedPreset = preset;
        result = setColor;
        weight = setWeight;
    }

    Vector uvw;
    float channelWeight = 0.0f;
    int askedChannel = -1;

    AColor setColor;
    float setWeight = 0.0f;
    int calls = 0;
    std::string askedName;
    int askedPreset = -1;
};

}  // namespace mayatest
