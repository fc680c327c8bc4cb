#include "materials/brdfs/glossy/BRDFWard.h"

#include "materials/brdfs/glossy/GlossyShaderSource.h"

namespace QUtils {

QuilParameterListDesc* BRDFWard::parameters() {
    static QuilParameterListDesc params;
    if (params.getNumParams() == 0) describeParams(params);
    return &params;
}

PluginInterface* BRDFWard::getInterface(InterfaceID id) {
    if (id == RTMtlInterface::ID) return static_cast<RTMtlInterface*>(this);
    return QuilBSDF::getInterface(id);
}

void BRDFWard::initBSDF(QuilContext& sc, Element* element, int flags) {
    const GlossyFillOptions options;
    fillSampler(sc, *element, flags, options);
}

int BRDFWard::emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                                OCLData& data) {
    const GlossyShaderSource text(GlossyShaderSource::Ward, int(uint32_t(getInstanceID())), getPluginName(),
                                  reflective, glossy);
    return text.emit(item, resultVar, target, source, data);
}

}  // namespace QUtils
