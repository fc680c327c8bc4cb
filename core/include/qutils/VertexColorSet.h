// "EXT_VERTEX_COLOR_SET": named vertex colour sets of the hit, answered by the shade data of
// host geometry that carries them (asked through the context's shadeData).
//
// getVertexColor writes the set's colour at the hit (four components, blended over the hit
// face's corners) and the missing weight: how much of the hit lies on corners that the set has
// no colour for, in [0, 1]. A null name asks for the geometry's current set. preset is reserved
// and passed as 0. Where the set is unknown the colour is opaque black and the weight 1.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;

class VertexColorSetInterface : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 2010041701;
    InterfaceID getInterfaceID() const override { return interfaceID; }
    const char* getInterfaceName() const override { return "EXT_VERTEX_COLOR_SET"; }

    virtual void getVertexColor(AColor& result, QuilContext& rc, const char* setName, float& weight, int preset) = 0;
};

}  // namespace QUtils
