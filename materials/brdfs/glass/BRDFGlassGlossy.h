// BRDFGlassGlossy: frosted glass (GlossyGlassBRDF samplers) with dispersion and a refraction
// interpolation map, registered with the renderer at the first frame begin of a render when
// the parameters ask for it; its material description for the GPU path.
#pragma once

#include "materials/brdfs/common/GlossyGlassBRDF.h"
#include "materials/brdfs/common/InterpolationMap.h"
#include "materials/brdfs/glass/BRDFGlassBase.h"
#include "materials/brdfs/glass/FrostedParams.h"

namespace QUtils {

class BRDFGlassGlossy : public BRDFGlassBase<GlossyGlassBRDF> {
public:
    explicit BRDFGlassGlossy(QuilPluginDesc* desc);

    // The 16 glass parameters and the 12 of frosted glass.
    static QuilParameterListDesc* parameters();

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    // The parameters and the volume for the frame, then the map: at most once per render.
    void frameBegin(QuilRenderer* renderer) override;

    void initBSDF(QuilContext& sc, Element* element, int flags) override;
    // The material description only.
    int emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                         OCLData& data) override;

    // The map's parameters (RefIMap's createMap).
    InterpolationMapParams interpolationMap() const { return frosted.interpolationMap(); }

private:
    FrostedParams frosted;
    RefIMap<BRDFGlassGlossy> imap;
    bool mapRegistered = false;
};

}  // namespace QUtils
