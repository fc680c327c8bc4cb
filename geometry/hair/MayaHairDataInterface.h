// "EXT_MAYA_HAIR_DATA": what the shade data of an explicit-hair hit tells hair textures: the
// colour, incandescence and transparency interpolated between the hair's vertices at the shading
// point, and the hair's tangent there.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;

struct MayaHairData {
    Color color;
    Color transparency;
    Vector tangent;  // unit length unless degenerate
};

class QuilMayaHairDataInterface : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 2010021101;
    InterfaceID getInterfaceID() const override { return interfaceID; }
    PluginBase* getPlugin() override { return nullptr; }
    const char* getInterfaceName() const override { return "EXT_MAYA_HAIR_DATA"; }

    virtual void getHairColor(Color& result, QuilContext& rc) = 0;
    virtual void getHairIncandescence(Color& result, QuilContext& rc) = 0;
    virtual void getHairTransparency(Color& result, QuilContext& rc) = 0;
    virtual void getHairData(QuilContext& rc, MayaHairData& data) = 0;
};

}  // namespace QUtils
