// Object-space transforms of a hit, answered by the hit's shade instance (the context's
// shadeInstance) for the interface ID 0x77915061. Textures with 3D placement and object-space
// lookups use it; geometry plug-ins implement it for their instances.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;

constexpr InterfaceID ObjectShadeInstanceID = 0x77915061;  // 2006012001, no name string

class ObjectShadeInstance : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return ObjectShadeInstanceID; }
    // The hit point in object space.
    virtual Vector getObjectPoint(QuilContext& rc) = 0;
    virtual Vector worldToObjectVector(QuilContext& rc, const Vector& v) = 0;
    virtual Vector worldToObjectPoint(QuilContext& rc, const Vector& p) = 0;
    virtual Vector objectToWorldVector(QuilContext& rc, const Vector& v) = 0;
    virtual Vector objectToWorldPoint(QuilContext& rc, const Vector& p) = 0;
    virtual Vector getVelocity(QuilContext& rc) = 0;
    // The world hit point, unchanged.
    virtual TracePoint getWorldPoint(QuilContext& rc) = 0;
};

}  // namespace QUtils
