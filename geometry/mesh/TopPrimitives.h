// The top primitives of a mesh-based instance (hair, smoothed meshes) for one frame: one static
// primitive (one motion sample) or one moving primitive per interval between consecutive samples,
// each registered with the ray server under a new ID; and their removal (collapsed, unregistered,
// deleted).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qutils/DynamicPrimitive.h"

namespace QUtils {

template <class StaticPrimitive, class MovingPrimitive>
struct TopPrimitives {
    StaticPrimitive* staticPrimitive = nullptr;
    MovingPrimitive** movingPrimitives = nullptr;
    int movingCount = 0;

    // count >= 1 samples; primitives are made as Primitive(instance, sample or interval).
    template <class Instance>
    void create(Instance* instance, int count, OnDemandRaycaster* rayServer) {
        if (count == 1) {
            staticPrimitive = new StaticPrimitive(instance, 0);
            rayServer->addStaticBoxPrimitive(staticPrimitive, nullptr, rayServer->newID());
            return;
        }
        movingPrimitives = new MovingPrimitive*[size_t(count - 1)]();
        for (int i = 0; i < count - 1; ++i) {
            movingPrimitives[i] = new MovingPrimitive(instance, i);
            movingCount = i + 1;
            rayServer->addMovingBoxPrimitive(movingPrimitives[i], nullptr, rayServer->newID());
        }
    }

    void destroy(OnDemandRaycaster* rayServer) {
        auto forget = [rayServer](GenericPrimitive* p) {
            if (!rayServer) return;
            rayServer->collapsePrimitive(p);
            rayServer->removePrimitive(p);
        };
        if (staticPrimitive) forget(staticPrimitive);
        delete staticPrimitive;
        staticPrimitive = nullptr;
        for (int i = 0; i < movingCount; ++i) {
            forget(movingPrimitives[i]);
            delete movingPrimitives[i];
        }
        delete[] movingPrimitives;
        movingPrimitives = nullptr;
        movingCount = 0;
    }
};

}  // namespace QUtils
