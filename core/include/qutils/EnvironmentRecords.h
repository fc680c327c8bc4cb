// What the environment settings write for the core: the background-map record and the
// environment-volume list of the sequence data (the frame data's environment colours are
// QuilFrameData::environment).
#pragma once

#include <vector>

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;
class QuilVolume;
class TextureInterface;

// "EXT_SDATA_BGMAP" (sequence data, ID 2005022401): what escaping rays see, in four groups.
class QUIL_API BackgroundMap : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2005022401;
    InterfaceID getInterfaceID() const override { return ID; }
    const char* getInterfaceName() const override { return "EXT_SDATA_BGMAP"; }
    PluginBase* getPlugin() override { return nullptr; }

    struct Group {
        Color color;
        TextureInterface* texture = nullptr;
        float multiplier = 1.0f;
    };
    Group background, gi, reflection, refraction;

    // The background the context's ray sees (stand-in): the group its ray flags select (GI
    // 0x10, reflection 0x2, refraction 0x4, else the background), as that group's texture
    // looked up by the ray direction times its multiplier, or its colour without a texture.
    Color evaluate(QuilContext& sc);
};

// The environment volumes of the sequence data (ID 2008120801, no name).
class EnvironmentVolumeList : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2008120801;
    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }

    std::vector<QuilVolume*> volumes;
};

}  // namespace QUtils
