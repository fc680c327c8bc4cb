/*
 * Asks the hit's shade data for a mapped surface, turns the UVW of one channel into an opaque
 * colour and leaves adding the default to withWeightedDefault; the constructor binds both
 * parameters to members, which the evaluation reads directly.
 */
#include "textures/maya/vertexcolor/TexMeshVertexColorChannel.h"

#include "qutils/MappedSurface.h"
#include "textures/maya/nodes/MayaNodeSupport.h"
#include "textures/maya/vertexcolor/VertexColorDefault.h"

namespace QUtils {

TexMeshVertexColorChannelParams::TexMeshVertexColorChannelParams() {
    addParamInt("channelIndex", 0, PARAM_SINGLE);
    addParamTexture("default_color", PARAM_SINGLE);
}

TexMeshVertexColorChannel::TexMeshVertexColorChannel(QuilPluginDesc* desc) : QuilTexture(desc) {
    getParameterList()->setParamCache("channelIndex", &channelIndex);
    getParameterList()->setParamCache("default_color", &defaultColor);
}

AColor TexMeshVertexColorChannel::getTexColor(QuilContext& rc) {
    auto* surface = static_cast<MappedSurface*>(PluginBase::getInterface(rc.shadeData, MappedSurfaceID));
    // This return comes before the default is considered, so default_color has no effect here.
    if (!surface) return mayanodes::opaqueBlack;
    const AColor color = mayanodes::opaqueColor(surface->getUVW(rc, channelIndex));
    return withWeightedDefault(color, surface->getUVWWeight(rc, channelIndex), defaultColor, rc);
}

// The colours come from whatever surface is hit, so no tighter range is known here.
void TexMeshVertexColorChannel::getTexColorBounds(AColor& min, AColor& max) { mayanodes::unboundedColor(min, max); }

}  // namespace QUtils
