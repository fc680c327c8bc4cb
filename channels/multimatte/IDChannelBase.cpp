/*
 * Lets an ID channel shade after the rest of the chain and look up which object or material was
 * hit.
 */
#include "channels/multimatte/IDChannelBase.h"

namespace QUtils {

IDChannelBase::IDChannelBase(QuilPluginDesc* desc) : RenderChannelBase(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("use_mtl_id", &useMtlID);
    params->setParamCache("affect_matte_objects", &affectMatteObjects);
}

bool IDChannelBase::shadeBefore(QuilContext& rc) {
    // Comes first so that the rest of the chain shades even when this channel writes nothing, and
    // so that the subclass reads the material result afterwards.
    runPrevious(rc);
    if (!rc.fragment || channelIndex < 0) return false;
    return affectMatteObjects || !isMatteHit(rc);
}

int IDChannelBase::hitID(QuilContext& rc) const {
    auto* ids = static_cast<DefaultQuilShadeData*>(PluginBase::getInterface(rc.shadeData, ShadeIDs::DefaultShadeData));
    if (!ids || !ids->hasHitIDs(rc)) return 0;
    return useMtlID ? ids->getHitMaterialID(rc) : ids->getObjectKey(rc);
}

}  // namespace QUtils
