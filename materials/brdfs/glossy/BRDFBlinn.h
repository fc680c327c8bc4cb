// BRDFBlinn: the glossy reflection BRDF with the normalised Blinn model (BlinnBSDF samplers),
// with its OpenCL text for the core's GPU path.
#pragma once

#include "materials/brdfs/common/BlinnBSDF.h"
#include "materials/brdfs/glossy/GlossyBRDFPlugin.h"

namespace QUtils {

class BRDFBlinn : public GlossyBRDFPlugin<BlinnBSDF, GlossyShaderSource::Blinn> {
public:
    explicit BRDFBlinn(QuilPluginDesc* desc) : GlossyBRDFPlugin(desc) {}

    // The 33 parameters of the glossy BRDFs.
    static QuilParameterListDesc* parameters();

    // The glossy fill with the anisotropy textures on every ray and the colour raised to the
    // colour mapping's gamma under a linear workflow.
    void initBSDF(QuilContext& sc, Element* element, int flags) override;
};

}  // namespace QUtils
