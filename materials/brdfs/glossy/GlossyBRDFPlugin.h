// What BRDFBlinn and BRDFWard share beyond the anisotropic glossy base: the GPU interface
// ("EXT_RTMTL", answered before the BSDF and parameter interfaces) with the OpenCL text of
// model M. The plug-ins add their parameter description and initBSDF.
#pragma once

#include <cstdint>

#include "materials/brdfs/common/BRDFAnisoGlossyReflectiveBase.h"
#include "materials/brdfs/glossy/GlossyShaderSource.h"
#include "materials/main/core/RTMtlInterface.h"

namespace QUtils {

template <class T, GlossyShaderSource::Model M>
class GlossyBRDFPlugin : public BRDFAnisoGlossyReflectiveBase<T>, public RTMtlInterface {
public:
    explicit GlossyBRDFPlugin(QuilPluginDesc* desc) : BRDFAnisoGlossyReflectiveBase<T>(desc) {}

    // 0x77C0A07E the GPU interface, then the BSDF and parameter interfaces.
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == RTMtlInterface::ID) return static_cast<RTMtlInterface*>(this);
        return QuilBSDF::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }

    int emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                         OCLData& data) override {
        const GlossyShaderSource text(M, gpuInstanceNumber(this->getInstanceID()), this->getPluginName(), this->reflective,
                                      this->glossy);
        return text.emit(item, resultVar, target, source, data);
    }
};

}  // namespace QUtils
