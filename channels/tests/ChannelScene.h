// A render sequence for channel tests: the scene host with one channel library loaded, an
// output-channel table published in its sequence data, a fragment laid out for the registered
// channels and a hit whose shading and IDs the test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channels/common/RenderChannelBase.h"
#include "qutils/Fragment.h"
#include "qutils/RenderChannels.h"
#include "qutils/SceneHost.h"

namespace channeltest {

using namespace QUtils;

constexpr const char* colorLibrary = QUIL_PLUGIN_DIR "/quil_RenderChannelColor.so";
constexpr const char* multiMatteLibrary = QUIL_PLUGIN_DIR "/quil_RenderChannelMultiMatte.so";

// A hit's own shading (result colour and transparency) and its ID queries. Records each shade.
class ScriptedHit : public Shadeable, public DefaultQuilShadeData {
public:
    int shade(QuilContext& rc) override {
        ++shadeCalls;
        if (order) order->push_back("hit");
        rc.mtlResult.color = color;
        rc.mtlResult.transparency = transparency;
        return 1;
    }
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == ShadeIDs::DefaultShadeData && answersIDs) return static_cast<DefaultQuilShadeData*>(this);
        return Shadeable::getInterface(id);
    }
    int getNodeValue(int) override { return 0; }
    int getMaterialValue(int) override { return 0; }
    int getObjectKey(QuilContext&) override { return objectID; }
    int hasHitIDs(QuilContext&) override { return hasIDs; }
    int getHitMaterialID(QuilContext&) override { return materialID; }

    Color color{0.2f, 0.4f, 0.6f};
    Color transparency;
    int objectID = 0, materialID = 0, hasIDs = 1;
    bool answersIDs = true;
    int shadeCalls = 0;
    std::vector<std::string>* order = nullptr;
};

struct ChannelScene {
    explicit ChannelScene(const char* library) {
        loaded = host.loadLibrary(library) != nullptr;
        sequence().addInterface(&table, 0);
        rc = host.getRenderer().getShadeContext(0);
        rc->shadeData = static_cast<Shadeable*>(&hit);
        rc->fragment = &fragment;
    }

    QuilSequenceData& sequence() { return host.getRenderer().sequence; }
    Plugin* create(const char* type) { return host.createPlugin(type); }
    void set(Plugin* plugin, const char* name, const ParamItem& value) { EXPECT_EQ(host.setParam(plugin, name, value), 1) << name; }
    static RenderChannelInterface* channel(Plugin* plugin) {
        return static_cast<RenderChannelInterface*>(PluginBase::getInterface(plugin, RenderChannelInterface::ID));
    }
    // setupSequenceData into this sequence; the fragment is laid out for the table after it.
    int setup(Plugin* plugin) {
        channel(plugin)->setupSequenceData(&sequence());
        layOutFragment();
        return channel(plugin)->getChannelIndex();
    }
    RegionChannelCallback* callback(int index) { return index >= 0 && index < table.channels.count() ? table.channels[index] : nullptr; }
    void layOutFragment() {
        layout.clear();
        for (int i = 0; i < table.channels.count(); ++i)
            layout.push_back(table.channels[i] ? channelElementSize(table.channels[i]->getDataType()) : 0);
        fragment.setLayout(layout.data(), int(layout.size()));
        fragment.reset(1.0f);
    }
    // One ray hit as the core runs it: the sequence's intersection shader, else the hit's own.
    void shadeHit() {
        if (sequence().intersectionShader)
            sequence().intersectionShader->shade(*rc);
        else
            hit.shade(*rc);
    }
    Color colorAt(int index) const {
        Color c(-7.0f, -7.0f, -7.0f);  // stays when nothing was written
        fragment.getChannelValue(index, &c);
        return c;
    }
    float floatAt(int index) const {
        float f = -7.0f;
        fragment.getChannelValue(index, &f);
        return f;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const auto& m : host.getLog().getMessages()) texts.push_back(m.text);
        return texts;
    }

    OutputChannelTable table;  // outlives the host's sequence data, which lists it
    SceneHost host;
    ScriptedHit hit;
    std::vector<int> layout;
    DefaultFragment fragment;
    QuilContext* rc = nullptr;
    bool loaded = false;
};

inline void expectColor(const Color& actual, const Color& expected, const char* what = "") {
    EXPECT_FLOAT_EQ(actual.r, expected.r) << what;
    EXPECT_FLOAT_EQ(actual.g, expected.g) << what;
    EXPECT_FLOAT_EQ(actual.b, expected.b) << what;
}

}  // namespace channeltest
