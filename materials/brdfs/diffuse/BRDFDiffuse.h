// BRDFDiffuse: a diffuse surface with colour, transparency and Oren-Nayar roughness, each colour
// optionally from a texture with a blend multiplier, and its OpenCL text for the GPU path.
#pragma once

#include "materials/brdfs/common/MyDiffuseBRDF.h"
#include "materials/brdfs/common/SimpleBSDF.h"
#include "materials/brdfs/diffuse/DiffuseParams.h"
#include "materials/main/core/RTMtlInterface.h"

namespace QUtils {

class BRDFDiffuse : public SimpleBSDF<MyDiffuseBRDF>, public RTMtlInterface {
public:
    explicit BRDFDiffuse(QuilPluginDesc* desc);

    static QuilParameterListDesc* parameters();

    // 0x77C0A07E the GPU interface, then the BSDF and parameter interfaces.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    // One-sided unless newBSDF's flags carry 1.
    void initBSDF(QuilContext& sc, Element* element, int flags) override;

    int emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                         OCLData& data) override;

private:
    DiffuseParams params;
};

}  // namespace QUtils
