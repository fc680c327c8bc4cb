// The motion-blur record of the render settings (interface 2010100402), published in the
// sequence data: the shutter efficiency that shapes photon times. May be absent (efficiency 1).
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

class MotionBlurInfo : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 2010100402;
    explicit MotionBlurInfo(float shutterEfficiency = 1.0f) : shutterEfficiency(shutterEfficiency) {}
    InterfaceID getInterfaceID() const override { return interfaceID; }
    PluginBase* getPlugin() override { return nullptr; }

    float shutterEfficiency;
};

// The sequence's shutter efficiency, 1.0 when no record is published (or no sequence).
inline float getShutterEfficiency(QuilSequenceData* sequence) {
    auto* record = static_cast<MotionBlurInfo*>(PluginBase::getInterface(sequence, MotionBlurInfo::interfaceID));
    return record ? record->shutterEfficiency : 1.0f;
}

}  // namespace QUtils
