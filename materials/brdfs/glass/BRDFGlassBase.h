// What BRDFGlass and BRDFGlassGlossy share: a pooled BSDF plug-in over glass sampler T with the
// shared glass parameters, the volume looked up at every frame begin, and the GPU interface
// ("EXT_RTMTL", answered before the BSDF and parameter interfaces).
#pragma once

#include "materials/brdfs/common/SimpleBSDF.h"
#include "materials/brdfs/glass/GlassParams.h"
#include "materials/main/core/RTMtlInterface.h"

namespace QUtils {

template <class T>
class BRDFGlassBase : public SimpleBSDF<T>, public RTMtlInterface {
public:
    explicit BRDFGlassBase(QuilPluginDesc* desc) : SimpleBSDF<T>(desc) {
        if (QuilParameterList* list = this->getParameterList()) glass.bind(*list);
    }

    PluginInterface* getInterface(InterfaceID id) override {
        if (id == RTMtlInterface::ID) return static_cast<RTMtlInterface*>(this);
        return QuilBSDF::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }

    // The parameters for the frame, then the volume.
    void frameBegin(QuilRenderer* renderer) override {
        QuilPluginInterface::frameBegin(renderer);
        glass.resolve();
    }

    const GlassParams& params() const { return glass; }

protected:
    GlassParams glass;
};

}  // namespace QUtils
