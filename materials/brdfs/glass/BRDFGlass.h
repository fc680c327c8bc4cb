// BRDFGlass: clear glass, one refracted ray per hit (GlassBRDF samplers), with its material
// description and OpenCL text for the GPU path.
#pragma once

#include "materials/brdfs/common/GlassBRDF.h"
#include "materials/brdfs/glass/BRDFGlassBase.h"

namespace QUtils {

class BRDFGlass : public BRDFGlassBase<GlassBRDF> {
public:
    explicit BRDFGlass(QuilPluginDesc* desc) : BRDFGlassBase(desc) {}

    // The 16 glass parameters.
    static QuilParameterListDesc* parameters();

    void initBSDF(QuilContext& sc, Element* element, int flags) override;
    int emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                         OCLData& data) override;
};

}  // namespace QUtils
