// BRDFWard: the glossy reflection BRDF with Ward's anisotropic model (WardBSDF samplers),
// with its OpenCL text for the core's GPU path.
#pragma once

#include "materials/brdfs/common/BRDFAnisoGlossyReflectiveBase.h"
#include "materials/brdfs/common/WardBSDF.h"
#include "materials/main/core/RTMtlInterface.h"

namespace QUtils {

class BRDFWard : public BRDFAnisoGlossyReflectiveBase<WardBSDF>, public RTMtlInterface {
public:
    explicit BRDFWard(QuilPluginDesc* desc) : BRDFAnisoGlossyReflectiveBase<WardBSDF>(desc) {}

    // The 33 parameters of the glossy BRDFs.
    static QuilParameterListDesc* parameters();

    // 0x77C0A07E the GPU interface, then the BSDF and parameter interfaces.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    // The glossy fill; texture-free rays (flag 8) see an isotropic surface.
    void initBSDF(QuilContext& sc, Element* element, int flags) override;

    int emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                         OCLData& data) override;
};

}  // namespace QUtils
