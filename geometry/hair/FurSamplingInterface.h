// "EXT_QUIL_FUR_SAMPLING": where along a fur hair a shading point lies, from 0 at the root to
// 1 at the tip.
#pragma once

#include "framework/plugin/PluginBase.h"

namespace QUtils {

class QuilContext;

class QuilFurSamplingInterface : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 2010031003;
    InterfaceID getInterfaceID() const override { return interfaceID; }
    PluginBase* getPlugin() override { return nullptr; }
    const char* getInterfaceName() const override { return "EXT_QUIL_FUR_SAMPLING"; }

    virtual float getFurSample(QuilContext& rc) = 0;
};

}  // namespace QUtils
