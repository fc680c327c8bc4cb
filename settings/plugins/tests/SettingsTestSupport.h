// Shared pieces of the settings tests: the settings library loaded through the scene host, one
// plug-in of it created by name, and an image writer that records what the settings hand it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/tests/CommandOutput.h"
#include "framework/plugin/RenderSettings.h"
#include "qutils/SceneHost.h"
#include "qutils/SettingsRecords.h"
#include "tools/descdump/CharString.h"

namespace settingstest {

using namespace QUtils;

constexpr const char* libraryPath = QUIL_PLUGIN_DIR "/quil_Settings.so";

// One settings plug-in of the built library, created by name through the host.
struct LoadedSettings {
    explicit LoadedSettings(const char* pluginName) {
        loaded = host.loadLibrary(libraryPath) != nullptr;
        plugin = host.createPlugin(pluginName);
    }

    void set(const char* name, const ParamItem& value) { host.setParam(plugin, name, value); }
    QuilSequenceData& sequence() { return host.getRenderer().sequence; }
    QuilFrameData& frame() { return host.getRenderer().frame; }
    // Sequence set-up, and frame set-up after the core's frame begin.
    void renderBegin() { host.renderBegin(); }
    void frameBegin() { host.frameBegin(0.0); }
    void renderEnd() {
        host.frameEnd();
        host.renderEnd();
    }
    std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const ProgressCallback::Message& m : host.getLog().getMessages()) texts.push_back(m.text);
        return texts;
    }

    SceneHost host;
    bool loaded = false;
    Plugin* plugin = nullptr;
};

// An image-writer plug-in that answers the format interfaces it is given and records every call
// as "<interface>.<operation> <value>".
class RecordingImageWriter : public Plugin {
public:
    explicit RecordingImageWriter(std::set<InterfaceID> offered = {}) : offered(std::move(offered)) {}

    PluginInterface* getInterface(InterfaceID id) override {
        if (!offered.count(id)) return nullptr;
        switch (id) {
            case TGAWriterSettings::ID: return &tga;
            case SGIWriterSettings::ID: return &sgi;
            case TIFFWriterSettings::ID: return &tiff;
            case JPEGWriterSettings::ID: return &jpeg;
            case PNGWriterSettings::ID: return &png;
            case EXRWriterSettings::ID: return &exr;
            case RenderElementNaming::ID: return &naming;
            default: return nullptr;
        }
    }

    // What the output-options record names: an interface of the writer (or of nobody).
    struct Handle : PluginInterface {
        InterfaceID getInterfaceID() const override { return 0x77770099; }
        PluginBase* getPlugin() override { return owner; }
        PluginBase* owner = nullptr;
    };
    Handle* handle(bool owned = true) {
        writerHandle.owner = owned ? this : nullptr;
        return &writerHandle;
    }

    void record(const std::string& call) { calls.push_back(call); }

    std::vector<std::string> calls;
    std::string extraAttributes;         // the text of the string handed over
    const CharString* attributes = nullptr;
    std::vector<EXRCameraRecord> cameras;  // copies of the camera records handed over

private:
    template <class Base>
    struct Part : Base {
        explicit Part(RecordingImageWriter* w) : writer(w) {}
        PluginBase* getPlugin() override { return writer; }
        RecordingImageWriter* writer;
    };
    struct TGA : Part<TGAWriterSettings> {
        using Part::Part;
        void setCompression(int v) override { writer->record("TGA.compression " + std::to_string(v)); }
    } tga{this};
    struct SGI : Part<SGIWriterSettings> {
        using Part::Part;
        void setBitsPerChannel(int v) override { writer->record("SGI.bits " + std::to_string(v)); }
    } sgi{this};
    struct TIFF : Part<TIFFWriterSettings> {
        using Part::Part;
        void setBitsPerChannel(int v) override { writer->record("TIFF.bits " + std::to_string(v)); }
    } tiff{this};
    struct JPEG : Part<JPEGWriterSettings> {
        using Part::Part;
        void setQuality(int v) override { writer->record("JPEG.quality " + std::to_string(v)); }
    } jpeg{this};
    struct PNG : Part<PNGWriterSettings> {
        using Part::Part;
        void setCompression(int v) override { writer->record("PNG.compression " + std::to_string(v)); }
        void setBitsPerChannel(int v) override { writer->record("PNG.bits " + std::to_string(v)); }
    } png{this};
    struct EXR : Part<EXRWriterSettings> {
        using Part::Part;
        void setCompression(int v) override { writer->record("EXR.compression " + std::to_string(v)); }
        void setBitsPerChannel(int v) override { writer->record("EXR.bits " + std::to_string(v)); }
        void setExtraAttributes(CharString* s) override {
            writer->attributes = s;
            writer->extraAttributes = s && s->ptr() ? s->ptr() : "";
            writer->record("EXR.attributes " + writer->extraAttributes);
        }
        void setCameraRecord(const EXRCameraRecord* c) override {
            writer->cameras.push_back(*c);
            writer->record("EXR.camera");
        }
    } exr{this};
    struct Naming : Part<RenderElementNaming> {
        using Part::Part;
        void setSeparator(char c) override { writer->record(std::string("naming.separator ") + c); }
        void setFramePadding(int v) override { writer->record("naming.padding " + std::to_string(v)); }
        void setSeparateFolders(int v) override { writer->record("naming.folders " + std::to_string(v)); }
    } naming{this};

    std::set<InterfaceID> offered;
    Handle writerHandle;
};

// descdump's rows of the GI, camera, motion-blur, displacement, region, render-channel and units
// settings (SceneSettingsListings.cpp).
const std::map<std::string, std::string>& sceneSettingsListings();

// descdump's listing of one plug-in from the built plug-in folder.
inline std::string runDescdump(const char* plugin) {
    return quiltest::commandOutput(
        std::string("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " ") + plugin);
}

}  // namespace settingstest
