// "EXT_QUIL_SETUP_FOR_PROJECTION" (2008062302): through it a projection UVW generator asks a
// camera-settings plug-in to write its camera values into the generator's own sequence and
// frame data, whatever the plug-in's own settings say about the main render.
#pragma once

#include "framework/plugin/PluginBase.h"

namespace QUtils {

class QuilSequenceData;
class QuilFrameData;

class QuilSetupForProjectionInterface : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2008062302;
    InterfaceID getInterfaceID() const override { return ID; }
    const char* getInterfaceName() const override { return "EXT_QUIL_SETUP_FOR_PROJECTION"; }
    virtual void setupSequenceData(QuilSequenceData* sequence) = 0;
    virtual void setupFrameData(QuilFrameData* frame) = 0;
};

}  // namespace QUtils
