// The fur tests' scene: a GeomStaticMesh quad (or given triangles) with map channel 1 equal to
// the positions, the displacement tests' fixture textures, and GeomHair made either by the
// built quil_GeomHair library (driven through its interfaces only) or by this test's own copy of
// the plug-in classes (for the tests that look into primitives and fur faces). Instances are
// compiled for chosen motion samples with the stand-in renderer's collector as ray server.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "geometry/hair/plugin/GeomHair.h"
#include "geometry/hair/plugin/GeomHairInstance.h"
#include "geometry/hair/plugin/HairyMeshPrimitive.h"
#include "qutils/SceneHost.h"

namespace furtest {

using namespace QUtils;

class FurScene {
public:
    explicit FurScene(bool fromLibrary) {
        EXPECT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so"), nullptr);
        EXPECT_NE(host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_DisplacementFixtures.so"), nullptr);
        if (fromLibrary)
            EXPECT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomHair.so"), nullptr);
        else
            ownDesc().registerPlugin(&host);
        renderer().frame.blurStart = 0.0;
        renderer().frame.blurEnd = 1.0;
    }
    ~FurScene() {
        for (QuilStaticGeometry* inst : instances) {
            inst->clearGeometry(&renderer());
            source()->deleteInstance(inst);
        }
        if (begun) host.frameEnd();
    }

    static GeomHairPluginDesc& ownDesc() {
        static GeomHairPluginDesc desc;
        return desc;
    }

    // The mesh plug-in with the given corners and faces (and map channel 1 unless withoutChannels),
    // then the fur over it.
    Plugin* mesh(const std::vector<Vector>& corners, const std::vector<int>& faces, bool withoutChannels = false) {
        meshPlugin = host.createPlugin("GeomStaticMesh", "mesh");
        host.setParam(meshPlugin, "vertices", ParamItem::vectorList(corners));
        host.setParam(meshPlugin, "faces", ParamItem::intList(faces));
        if (!withoutChannels)
            host.setParam(meshPlugin, "map_channels",
                          ParamItem::list({ParamItem::list(
                              {ParamItem::fromInt(1), ParamItem::vectorList(corners), ParamItem::intList(faces)})}));
        fur = host.createPlugin("GeomHair", "fur");
        host.setParam(fur, "mesh", ParamItem::fromPlugin(meshPlugin));
        return fur;
    }
    // The unit square in z = 0 (faces (0, 1, 2) and (0, 2, 3)), normals along +z.
    Plugin* square() { return mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}); }

    void set(const char* name, const ParamItem& value) { host.setParam(fur, name, value); }
    void begin(double time = 0.0) {
        if (!begun) host.renderBegin();
        else host.frameEnd();
        host.frameBegin(time);
        begun = true;
    }
    StaticGeomSourceInterface* source() {
        return static_cast<StaticGeomSourceInterface*>(fur->getInterface(InterfaceIDs::StaticGeomSource));
    }
    QuilStaticGeometry* newInstance() {
        return source()->newInstance(nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1), 0, nullptr, 1);
    }
    // A compiled instance for the sample transforms (times spread evenly over [0, 1]).
    QuilStaticGeometry* compile(const std::vector<TraceTransform>& transforms = {TraceTransform(1)}) {
        QuilStaticGeometry* inst = newInstance();
        EXPECT_NE(inst, nullptr);
        if (!inst) return nullptr;
        instances.push_back(inst);
        std::vector<double> times;
        for (size_t i = 0; i < transforms.size(); ++i)
            times.push_back(transforms.size() > 1 ? double(i) / double(transforms.size() - 1) : 0.0);
        inst->compileGeometry(&renderer(), transforms.data(), times.data(), int(transforms.size()));
        return inst;
    }
    // The static fur primitive of a compiled instance of the test's own classes.
    HairyMeshPrimitive<0>* staticFur() {
        QuilStaticGeometry* inst = compile();
        return inst ? static_cast<GeomHairInstance*>(inst)->primitives.staticPrimitive : nullptr;
    }
    GeomHairPlugin* plugin() { return static_cast<GeomHairPlugin*>(fur); }

    StandInRenderer& renderer() { return host.getRenderer(); }
    SceneCollector& rayServer() { return renderer().collector; }

    SceneHost host;
    Plugin* meshPlugin = nullptr;
    Plugin* fur = nullptr;

private:
    bool begun = false;
    std::vector<QuilStaticGeometry*> instances;
};

// Hair h of a fur primitive's face f: its knot positions and axes (empty when rejected).
struct Hair {
    std::vector<Vector> P, S, U;
    bool exists = false;
};

template <int Moving>
Hair hairOf(HairyMeshPrimitive<Moving>& fur, int f, int h, const Vector corners[3], const Vector normals[3]) {
    const int K = fur.getDefaultNumKnots();
    Hair hair;
    hair.P.resize(size_t(K));
    hair.S.resize(size_t(K));
    hair.U.resize(size_t(K));
    hair.exists = fur.generateHair(f + fur.firstFaceId, h, corners, normals, hair.P.data(), hair.S.data(),
                                   hair.U.data()) != 0;
    return hair;
}

}  // namespace furtest
