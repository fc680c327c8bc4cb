// The environment fog on render threads: a uniform fog's segment, and segments whose object has
// a light list that light modes 3 (the fog's lights the object also lists) and 4 (both lists)
// combine with the fog's own.
#include <memory>
#include <vector>

#include "FogBenchScene.h"
#include "ScalingPaths.h"
#include "qutils/ShadeInterfaces.h"

namespace scaling {

namespace {

using namespace QUtils;
using fogbench::FogKind;

// A light as the lists hold it (the fog only compares them).
class ListedLight : public PluginBase, public PluginInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == 0x77780005 ? static_cast<PluginInterface*>(this) : PluginBase::getInterface(id);
    }
    InterfaceID getInterfaceID() const override { return 0x77780005; }
    PluginBase* getPlugin() override { return this; }
};

// Shade data of the object behind the segment, with its node's light list.
class ObjectLights : public PluginBase, public LightListInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == ShadeIDs::LightList ? static_cast<LightListInterface*>(this) : PluginBase::getInterface(id);
    }
    PluginBase* getLightList() override { return &list; }
    NodeLightList list;
};

// Each thread shades the segment on its own render context; lightMode 0 leaves the fog's
// default and lists no lights.
class FogSegment : public Path {
public:
    FogSegment(int threads, int lightMode) : scene(FogKind::Uniform, threads), contexts(static_cast<size_t>(threads)) {
        if (lightMode) {
            scene.host.setParam(scene.fog, "light_mode", ParamItem::fromInt(lightMode));
            scene.host.setParam(scene.fog, "lights", ParamItem::list({ParamItem::fromPlugin(&fogLights[0]),
                                                                      ParamItem::fromPlugin(&fogLights[1])}));
            objectList[0] = &fogLights[1];
            objectList[1] = &objectOnly;
            object.list.count = 2;
            object.list.lights = objectList;
        }
        scene.begin();
        for (int t = 0; t < threads; ++t) {
            QuilContext& sc = scene.segmentContext(t);
            if (lightMode) sc.shadeData = &object;
            contexts[size_t(t)].value = &sc;
        }
    }
    void call(int thread) override { scene.volume->sampleSegment(*contexts[size_t(thread)].value); }

private:
    ListedLight fogLights[2], objectOnly;
    PluginInterface* objectList[2] = {};
    ObjectLights object;
    fogbench::SegmentScene scene;
    std::vector<Lane<QuilContext*>> contexts;
};

}  // namespace

std::unique_ptr<Path> fogUniformPath(int threads) { return std::make_unique<FogSegment>(threads, 0); }
std::unique_ptr<Path> fogLightMode3Path(int threads) { return std::make_unique<FogSegment>(threads, 3); }
std::unique_ptr<Path> fogLightMode4Path(int threads) { return std::make_unique<FogSegment>(threads, 4); }

}  // namespace scaling
