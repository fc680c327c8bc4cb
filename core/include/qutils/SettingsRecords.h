// Records of the sequence and frame data that the render-settings plug-ins fill or read, found
// with getInterface(ID) (high word 0 unless stated), and the image writer's settings interfaces
// that they call. The stand-in renderer offers none of the records by default: tests (and a host
// that wants them) add them with addInterface and keep them alive for the render.
#pragma once

#include <cstdlib>

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class CharString;

// "EXT_SDATA_OUTPUT_OPTIONS" (sequence data): the output image's description. The frame list,
// file name and folder are the record's own storage, replaced as a whole through its operations.
class QUIL_API OutputOptions : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2005052501;
    // Flag bits the output settings own; the other bits are the core's.
    enum Flags { ALPHA_IN_MAIN_IMAGE = 2, FRAME_NUMBER_IN_NAME = 4, NO_ALPHA = 8 };

    OutputOptions() = default;
    ~OutputOptions() override;
    OutputOptions(const OutputOptions&) = delete;
    OutputOptions& operator=(const OutputOptions&) = delete;

    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }
    const char* getInterfaceName() const override { return "EXT_SDATA_OUTPUT_OPTIONS"; }

    // Frees the frame array and gives the record a new one of count entries (0: none), which
    // the caller fills; returns it.
    int* replaceFrames(int count);
    // Copies of the texts (null for none).
    void setFileName(const char* text);
    void setFolder(const char* text);

    int imgWidth = 640;
    int imgHeight = 480;
    float pixelAspect = 1.0f;
    int frameStart = 0;
    float framesPerSecond = 1.0f;
    int framePadding = 4;
    unsigned char renumberOn = 0;
    float renumberStart = 0.0f, renumberStep = 1.0f, renumberFirstFrame = 0.0f;
    int frameCount = 0;
    int* frames = nullptr;
    // An interface of the image-writer plug-in chosen by the core (null: none); its getPlugin
    // gives the writer plug-in.
    PluginInterface* imageWriter = nullptr;
    int flags = ALPHA_IN_MAIN_IMAGE;
    int rawFile = 0;     // tiled-file output
    int rawFileVFB = 1;  // tiled-file frame-buffer mode
    char* fileName = nullptr;
    char* folder = nullptr;
};

// "EXT_SDATA_FRAMESTAMP" (sequence data, ID with high word 0x20). The text is a malloc'ed copy
// that the record's owner frees.
class SequenceDataFrameStamp : public PluginInterface {
public:
    static constexpr InterfaceID ID = 0x2009060801ull;

    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }
    const char* getInterfaceName() const override { return "EXT_SDATA_FRAMESTAMP"; }

    char* text = nullptr;
    int enabled = 0;
};

// Frame data: the image exposure as a colour multiplier (no name string).
class ExposureRecord : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2010111201;
    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }

    Color exposure{1.0f, 1.0f, 1.0f};
};

// Frame data: the physical camera of the frame (no name string).
class PhysicalCameraRecord : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2009011402;
    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }

    float fNumber = 8.0f;
    float filmWidth = 36.0f;    // millimetres
    float focalLength = 40.0f;  // millimetres
};

// The camera description an EXR writer puts into the file header, per frame.
struct EXRCameraRecord {
    unsigned char valid = 0;
    // Rows: the camera's x axis, its z axis, its y axis negated (fourth element 0), then the
    // world position (fourth element 1).
    float matrix[4][4] = {};
    float cameraValueAfterClipping = 0.0f;
    float filmWidth = 0.0f;  // millimetres
    float fovDegrees = 0.0f;
    float focalDistance = 0.0f;
    float cameraValuesAfterFov[2] = {0.0f, 0.0f};
    float clipNear = 0.0f, clipFar = 0.0f;
    float focalLength = 0.0f;  // millimetres
    float fNumber = 0.0f;
};

// Settings interfaces of an image-writer plug-in, one per format (no name strings). getPlugin
// gives the writer plug-in.
class TGAWriterSettings : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2010110901;
    InterfaceID getInterfaceID() const override { return ID; }
    virtual void setCompression(int compression) = 0;
};

class SGIWriterSettings : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2010050702;
    InterfaceID getInterfaceID() const override { return ID; }
    virtual void setBitsPerChannel(int bits) = 0;
};

class TIFFWriterSettings : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2008012306;
    InterfaceID getInterfaceID() const override { return ID; }
    virtual void setBitsPerChannel(int bits) = 0;
};

class JPEGWriterSettings : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2007111505;
    InterfaceID getInterfaceID() const override { return ID; }
    virtual void setQuality(int quality) = 0;
};

class PNGWriterSettings : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2007111501;
    InterfaceID getInterfaceID() const override { return ID; }
    virtual void setCompression(int compression) = 0;
    virtual void setBitsPerChannel(int bits) = 0;
};

class EXRWriterSettings : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2007020801;
    InterfaceID getInterfaceID() const override { return ID; }
    virtual void setCompression(int compression) = 0;
    virtual void setBitsPerChannel(int bits) = 0;
    // The string belongs to the settings plug-in; a writer that keeps the text takes a copy or
    // a reference of its own.
    virtual void setExtraAttributes(CharString* attributes) = 0;
    virtual void setCameraRecord(const EXRCameraRecord* camera) = 0;
};

// How the image writer names render-element files.
class RenderElementNaming : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2007101701;
    InterfaceID getInterfaceID() const override { return ID; }
    virtual void setSeparator(char separator) = 0;
    virtual void setFramePadding(int padding) = 0;
    virtual void setSeparateFolders(int on) = 0;
};

}  // namespace QUtils
