// BRDFBlinn: the glossy reflection BRDF with the normalised Blinn model (BlinnBSDF samplers),
// with its OpenCL text for the core's GPU path.
#pragma once

#include "materials/brdfs/common/BRDFAnisoGlossyReflectiveBase.h"
#include "materials/brdfs/common/BlinnBSDF.h"
#include "materials/main/core/RTMtlInterface.h"

namespace QUtils {

class BRDFBlinn : public BRDFAnisoGlossyReflectiveBase<BlinnBSDF>, public RTMtlInterface {
public:
    explicit BRDFBlinn(QuilPluginDesc* desc) : BRDFAnisoGlossyReflectiveBase<BlinnBSDF>(desc) {}

    // The 33 parameters of the glossy BRDFs.
    static QuilParameterListDesc* parameters();

    // 0x77C0A07E the GPU interface, then the BSDF and parameter interfaces.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    // The glossy fill with the anisotropy textures on every ray and the colour raised to the
    // colour mapping's gamma under a linear workflow.
    void initBSDF(QuilContext& sc, Element* element, int flags) override;

    int emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                         OCLData& data) override;
};

}  // namespace QUtils
