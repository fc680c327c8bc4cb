// BRDFWard: the glossy reflection BRDF with Ward's anisotropic model (WardBSDF samplers), with
// its OpenCL text for the core's GPU path.
#pragma once

#include "materials/brdfs/common/WardBSDF.h"
#include "materials/brdfs/glossy/GlossyBRDFPlugin.h"

namespace QUtils {

class BRDFWard : public GlossyBRDFPlugin<WardBSDF, GlossyShaderSource::Ward> {
public:
    explicit BRDFWard(QuilPluginDesc* desc) : GlossyBRDFPlugin(desc) {}

    // The 33 parameters of the glossy BRDFs.
    static QuilParameterListDesc* parameters();

    // The glossy fill; texture-free rays (flag 8) see an isotropic surface.
    void initBSDF(QuilContext& sc, Element* element, int flags) override;
};

}  // namespace QUtils
