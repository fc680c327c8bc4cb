// The plane geometry source: no parameters; each scene node that uses it gets a PlaneInstance.
#include <new>

#include "geometry/simple/plane/PlaneInstance.h"
#include "qutils/StaticGeometry.h"

using namespace QUtils;

// Pairs newInstance with deleteInstance: what the one makes with new, the other ends with delete.
class GeomPlane final : public QuilStaticGeomSource {
public:
    explicit GeomPlane(QuilPluginDesc* desc) : QuilStaticGeomSource(desc) {}

    PluginInterface* getInterface(InterfaceID id) override {
        // The cast selects the part of the object that belongs to this interface, which can lie at
        // another address than the object itself.
        if (id == InterfaceIDs::StaticGeomSource) return static_cast<StaticGeomSourceInterface*>(this);
        return QuilStaticGeomSource::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }

    QuilStaticGeometry* newInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                    InstanceRegistrar* registrar, PluginBase* lightList,
                                    const TraceTransform& baseTransform, int nodeValue2, const char* userAttributes,
                                    int primaryVisible) override {
        // A thrown string or a failed allocation ends here and becomes a null result, which the
        // caller has to test for. Exceptions of other types pass through.
        try {
            return new PlaneInstance(this, material, bsdf, nodeValue1, registrar, lightList, baseTransform,
                                     nodeValue2, userAttributes, primaryVisible);
        } catch (const char*) {
            return nullptr;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    void deleteInstance(QuilStaticGeometry* instance) override { delete instance; }
};

namespace {

// The interface list names the same id that getInterface answers, so the two must change together.
UserPluginDesc<GeomPlane> geomPlaneDesc(2009031907, "GeomPlane", nullptr, {InterfaceIDs::StaticGeomSource});

}  // namespace

QUIL_SINGLE_PLUGIN_LIBRARY("GeomPlane", "Infinite plane for Quil", geomPlaneDesc)
