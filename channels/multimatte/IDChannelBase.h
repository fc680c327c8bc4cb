// The base of the ID channels (multi-matte, object select): a channel that chains itself in front
// of the sequence's intersection shader and writes values for hits by their object or material
// ID.
#pragma once

#include "channels/common/RenderChannelBase.h"

namespace QUtils {

class IDChannelBase : public RenderChannelBase, public QuilIntersectionShader {
public:
    explicit IDChannelBase(QuilPluginDesc* desc);

protected:
    // Runs the shading that was there before, then tells whether this hit gets values: the
    // sample keeps channel values, the channel is registered, and the hit is no matte hit that
    // affect_matte_objects excludes.
    bool shadeBefore(QuilContext& rc);
    // The hit's material ID (use_mtl_id) or object ID from its shade data's ID queries; 0 when
    // the shade data has none.
    int hitID(QuilContext& rc) const;

    int useMtlID = 0;
    int affectMatteObjects = 1;
};

}  // namespace QUtils
