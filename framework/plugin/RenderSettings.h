// Base of render-settings plug-ins: plug-ins that compute nothing at render time but hand their
// cached parameters to the core's sequence data (once per render sequence) and frame data (once
// per frame). The settings library builds all its plug-ins on it; settings-type plug-ins of other
// libraries (camera, filters, projection, spherical harmonics, GI) do too.
//
// The core calls, on its preparing thread before any render thread runs:
//   setupSequenceData(sequence)  once per render sequence; implementations first cache the
//                                parameters at time 0 (cacheAtSequenceStart);
//   setupFrameData(frame)        once per frame, after the core's frameBegin; implementations
//                                write the values last cached unless they say otherwise.
#pragma once

#include "framework/plugin/QuilPlugin.h"

namespace InterfaceIDs {
constexpr InterfaceID RenderViewExtension = 0x77770004;  // no name string
}  // namespace InterfaceIDs

namespace QUtils {

class QuilSequenceData;
class QuilFrameData;
class CharString;

// The settings interface (0x77770010, no name string).
class RenderSettingsInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return ::InterfaceIDs::RenderSettings; }
    virtual void setupSequenceData(QuilSequenceData* sequence) = 0;
    virtual void setupFrameData(QuilFrameData* frame) {}
};

// The same two operations under the render-view extension's ID (0x77770004): the interface of
// settings plug-ins that configure the image writer's view of the render.
class RenderViewExtension : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return ::InterfaceIDs::RenderViewExtension; }
    virtual void setupSequenceData(QuilSequenceData* sequence) = 0;
    virtual void setupFrameData(QuilFrameData* frame) {}
};

// What every settings plug-in does besides its own writes.
class SettingsSupport {
protected:
    explicit SettingsSupport(QuilPluginInterface& plugin) : plugin(plugin) {}

    // Caches the bound parameters at time 0 with a zero reference point.
    void cacheAtSequenceStart();
    // Whether the scene gave the parameter a value.
    bool isGiven(const char* name) const;

private:
    QuilPluginInterface& plugin;
};

// The base of settings plug-ins. Interface lookup: 0x77770010 the settings interface,
// 0x7776FFFF the parameter interface, anything else the interface list.
class QuilRenderSettings : public QuilPlugin, public RenderSettingsInterface, protected SettingsSupport {
public:
    explicit QuilRenderSettings(QuilPluginDesc* desc) : QuilPlugin(desc), SettingsSupport(static_cast<QuilPluginInterface&>(*this)) {}

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }
};

// The base of settings plug-ins that answer the render-view extension (0x77770004) in place of
// the settings interface.
class RenderViewBase : public QuilPlugin, public RenderViewExtension, protected SettingsSupport {
public:
    explicit RenderViewBase(QuilPluginDesc* desc) : QuilPlugin(desc), SettingsSupport(static_cast<QuilPluginInterface&>(*this)) {}

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }
};

// Writes one printf-style message to the message log the sequence data names (its progress
// object); nothing without a sequence or a log.
void printSettingsMessage(QuilSequenceData* sequence, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The text of a string held for the core, or null when it is absent or empty.
const char* textOrNull(const CharString& text);

}  // namespace QUtils
