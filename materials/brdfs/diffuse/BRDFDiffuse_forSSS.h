// BRDFDiffuse_forSSS: the diffuse surface of the subsurface-scattering materials, with a
// back-side colour that replaces the surface's colour in their back-side colour pass. No GPU
// path.
#pragma once

#include "materials/brdfs/common/MyDiffuseBRDF_forSSS.h"
#include "materials/brdfs/common/SimpleBSDF.h"
#include "materials/brdfs/diffuse/DiffuseParams.h"

namespace QUtils {

class BRDFDiffuse_forSSS : public SimpleBSDF<MyDiffuseBRDF_forSSS> {
public:
    explicit BRDFDiffuse_forSSS(QuilPluginDesc* desc);

    static QuilParameterListDesc* parameters();

    // Always two-sided; newBSDF's flags are not read.
    void initBSDF(QuilContext& sc, Element* element, int flags) override;

private:
    DiffuseParams params;
};

}  // namespace QUtils
