/*
 * The parameter description declares the output, the constructor ties it to a member texture, and
 * that texture asks the hit's shade data at each lookup.
 */
#include "textures/maya/hair/TexQuilFurSampler.h"

#include "geometry/hair/FurSamplingInterface.h"
#include "qutils/QuilContext.h"

namespace QUtils {

TexQuilFurSamplerParams::TexQuilFurSamplerParams() {
    addOutputParamTextureFloat("distance_along_strand",
                               "Distance along the hair strand where the intersection occurred, in the [0,1] range.");
}

float DistanceAlongStrandTex::getTexFloat(QuilContext& rc) {
    auto* fur = static_cast<QuilFurSamplingInterface*>(
        PluginBase::getInterface(rc.shadeData, QuilFurSamplingInterface::interfaceID));
    return fur ? fur->getFurSample(rc) : 0.0f;
}

TexQuilFurSampler::TexQuilFurSampler(QuilPluginDesc* desc) : QuilPlugin(desc) {
    // The name must match the one declared above; the pointer is to a member, so it holds only
    // while the plug-in lives.
    getParameterList()->setOutputParamCache("distance_along_strand", &distanceAlongStrand);
}

}  // namespace QUtils
