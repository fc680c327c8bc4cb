// "UVWGenObjectBBox": the hit point in the hit object's space, normalised by the object's
// bounding box so that the box spans 0 to 1 on each axis. The basis holds the derivatives of
// the coordinates along the world axes.
#include "maxcompat/textures/UVWGenObjectBBox.h"

#include <cmath>

#include "qutils/ObjectShadeInstance.h"
#include "qutils/QuilContext.h"
#include "qutils/ShadeInterfaces.h"

using namespace QUtils;

namespace {

class UVWGenObjectBBox : public UVWGenBase {
public:
    explicit UVWGenObjectBBox(QuilPluginDesc* desc) : UVWGenBase(desc) {}

    // Works in two steps: the point and the world axes go into object space, then both are scaled
    // by the bounding box. The result is reported valid on the fallback paths too.
    void computeBaseUVW(UVWResult& result, QuilContext& rc, bool* valid) override {
        *valid = true;
        const Vector p(float(rc.shadePoint.x), float(rc.shadePoint.y), float(rc.shadePoint.z));
        auto* object = static_cast<ObjectShadeInstance*>(PluginBase::getInterface(rc.shadeInstance, ObjectShadeInstanceID));
        if (object) {
            for (int i = 0; i < 3; ++i) {
                Vector axis;
                axis[i] = 1.0f;
                // Each world axis is transformed as a direction, so basis[i] tells how the
                // object-space point moves along world axis i.
                result.basis[i] = object->worldToObjectVector(rc, axis);
            }
            result.uvw = object->worldToObjectPoint(rc, p);
        } else {
            // Without an object the shading point is used unchanged, and the identity is its
            // matching derivative.
            result.basis.makeIdentity();
            result.uvw = p;
        }
        auto* surface = static_cast<SurfaceInfoInterface*>(PluginBase::getInterface(rc.shadeData, ShadeIDs::SurfaceInfo));
        // The unit box makes the scaling below a no-op.
        const StaticBox box = surface ? surface->getBoundingBox(rc) : StaticBox(Vector(0, 0, 0), Vector(1, 1, 1));
        const Vector size = box.pmax - box.pmin;
        for (int i = 0; i < 3; ++i) {
            // An axis without extent would divide by zero, so its coordinate and derivatives
            // become 0. Otherwise, with a box from -2 to 2, coordinate 1 becomes 0.75 and
            // derivative 1 becomes 0.25.
            const bool flat = std::fabs(size[i]) < 1e-12f;
            result.uvw[i] = flat ? 0.0f : (result.uvw[i] - box.pmin[i]) / size[i];
            for (int c = 0; c < 3; ++c) result.basis[c][i] = flat ? 0.0f : result.basis[c][i] / size[i];
        }
    }
};

}  // namespace

UVWGenObjectBBoxDesc::UVWGenObjectBBoxDesc()
    : MaxPluginDesc(2007110302, "UVWGenObjectBBox", MaxInterfaceSet::PluginOnly), params(0) {
    publish(params);
}

Plugin* UVWGenObjectBBoxDesc::newPlugin(PluginBase*) { return new UVWGenObjectBBox(this); }
