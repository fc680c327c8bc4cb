// Records of the sequence data that the GI and motion-blur settings fill (no name strings). The
// stand-in renderer offers none by default: tests (and a host that wants them) add them with
// addInterface. MotionBlurInfo (2010100402) is in MotionBlurInfo.h.
#pragma once

#include "framework/plugin/PluginBase.h"

namespace QUtils {

// The core's GI mode (2007972402): its first own operation answers a code that the GI engine
// turns into its rendering mode. The stand-in answers the code a test set.
class GIModeRecord : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2007972402;
    explicit GIModeRecord(int code = 0) : code(code) {}
    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }

    virtual int getCode() { return code; }

    int code;
};

// Light-cache retrace (2010102801).
class LightCacheRetrace : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2010102801;
    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }

    int enabled = 0;         // "retrace_enabled"
    float threshold = 1.0f;  // "retrace_threshold", relative to the light cache's sample size
};

// The light tree's settings as the settings plug-in hands them over.
struct LightTreeBlock {
    unsigned char enabled;
    int solidsMode;    // 0 disabled, 1 automatic, 2 enabled
    int buildQuality;  // 0 automatic, 1 optimal, 2 fast
};

// Light tree (2010030901): the record copies the block it is given.
class LightTreeSettings : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2010030901;
    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }

    virtual int isEnabled() const { return block.enabled; }
    virtual LightTreeBlock getSettings() const { return block; }
    virtual void setSettings(const LightTreeBlock* settings) { block = *settings; }

private:
    LightTreeBlock block{0, 1, 0};
};

// Camera motion blur (2010092301).
class CameraMotionBlurRecord : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2010092301;
    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }

    unsigned char cameraMotionBlur = 1;  // "camera_motion_blur"
};

}  // namespace QUtils
