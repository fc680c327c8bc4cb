// The OpenCL text and plain material description of the glossy plug-ins BRDFBlinn and
// BRDFWard for the core's GPU path, item by item. The GPU model is simpler than the samplers:
// the reflection colour comes from the transparency parameter alone, both glossiness values
// become the model's exponents (Blinn 1 / (1 - g)^3.5 - 1, Ward the roughness (1 - g)^2, as the
// samplers have them), and anisotropy, dimming and the interpolation map are left out.
#pragma once

#include "materials/brdfs/common/GlossyParams.h"
#include "materials/main/core/RTMtlInterface.h"
#include "qutils/ShaderSource.h"

namespace QUtils {

class GlossyShaderSource {
public:
    enum Model { Blinn, Ward };

    // n: the instance number; name: the instance name (null reads as "").
    GlossyShaderSource(Model model, GpuInstanceNumber n, const char* name, const ReflectiveParams& reflective,
                       const GlossyParams& glossy)
        : model(model), n(n), name(name ? name : ""), reflective(reflective), glossy(glossy) {}

    // RTMtlInterface::emitShaderSource: 1 when text was written.
    int emit(const char* item, const char* resultVar, const char* target, ShaderSource& source, OCLData& data) const;

private:
    int emitDescriptor(const char* target, ShaderSource& source, OCLData& data) const;
    void emitDescriptorGlossiness(const char* label, float value, TextureFloatInterface* texture, float mult,
                                  const char* target, ShaderSource& source, OCLData& data) const;
    int emitColor(bool inverted, const char* resultVar, ShaderSource& source, OCLData& data) const;
    int emitInit(const char* target, ShaderSource& source, OCLData& data) const;
    void emitGlossiness(bool reflection, const char* target, ShaderSource& source, OCLData& data) const;
    int emitEval(const char* resultVar, ShaderSource& source) const;
    int emitTrace(const char* resultVar, ShaderSource& source) const;
    const char* className() const { return model == Blinn ? "BRDFBlinn" : "BRDFWard"; }

    Model model;
    GpuInstanceNumber n;
    const char* name;
    const ReflectiveParams& reflective;
    const GlossyParams& glossy;
};

}  // namespace QUtils
