#include "materials/brdfs/glossy/BRDFBlinn.h"

#include "materials/brdfs/glossy/GlossyShaderSource.h"

namespace QUtils {

QuilParameterListDesc* BRDFBlinn::parameters() {
    static QuilParameterListDesc params;
    if (params.getNumParams() == 0) describeParams(params);
    return &params;
}

PluginInterface* BRDFBlinn::getInterface(InterfaceID id) {
    if (id == RTMtlInterface::ID) return static_cast<RTMtlInterface*>(this);
    return QuilBSDF::getInterface(id);
}

void BRDFBlinn::initBSDF(QuilContext& sc, Element* element, int flags) {
    GlossyFillOptions options;
    options.anisotropyOnTextureFreeRays = true;
    options.gammaCorrectColor = true;
    fillSampler(sc, *element, flags, options);
}

int BRDFBlinn::emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                                OCLData& data) {
    const GlossyShaderSource text(GlossyShaderSource::Blinn, int(uint32_t(getInstanceID())), getPluginName(),
                                  reflective, glossy);
    return text.emit(item, resultVar, target, source, data);
}

}  // namespace QUtils
