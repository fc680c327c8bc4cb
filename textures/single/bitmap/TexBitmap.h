// TexBitmap: shows the image of a bitmap-buffer plug-in of the core through the common uvw
// placement. It reads no file itself: colour lookups, filtered lookups and the colour range go
// to the buffer's interface together with the texture's "tile" mode. For the core's GPU path it
// writes OpenCL source (an image read with a linear sampler, a finite-difference bump vector)
// and a short record of its image for the material description (TexBitmapSource.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "framework/texture/MappedTexture.h"
#include "qutils/BitmapBuffer.h"
#include "qutils/TextureInterfaces.h"

class TexBitmap : public MappedTexture, public QUtils::RTTexInterface {
public:
    explicit TexBitmap(QUtils::QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

    // Outputs "color", "bumpVector", "float" and, for the material description, "parameters".
    // Messages about a missing file go to standard output.
    int getSource(const char* outputName, const char* resultVar, const char* target, QUtils::ShaderSource& source,
                  QUtils::OCLData& data) override;

    QUtils::AColor getColorAtUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw) override;
    QUtils::AColor getColorAtUVWFiltered(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                         const QUtils::Vector& duvw) override;
    void getColorRange(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getBumpGradientUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                      const QUtils::Vector& duvw) override;

    void frameBegin(QUtils::QuilRenderer* renderer) override;

private:
    int colorSource(const char* outputName, const char* resultVar, const char* target, QUtils::ShaderSource& source,
                    QUtils::OCLData& data);
    int bumpSource(const char* outputName, const char* resultVar, QUtils::ShaderSource& source, QUtils::OCLData& data);
    int floatSource(const char* outputName, const char* resultVar, const char* target, QUtils::ShaderSource& source,
                    QUtils::OCLData& data);
    // The uvw generator's source for an output.
    void uvwSource(const char* outputName, const char* resultVar, const char* target, QUtils::ShaderSource& source,
                   QUtils::OCLData& data);
    // The bitmap plug-in's "file" parameter, or null (then the message is written).
    QUtils::QuilPluginParameter* fileParameter();
    // Gamma of the image file from the bitmap plug-in's "gamma" and "color_space".
    float fileGamma();
    // Registers the file name, cut to 511 characters and resolved, with the gamma.
    int registerResolvedFile(QUtils::QuilPluginParameter* file, float gamma, QUtils::OCLData& data);
    // Adds the shared linear sampler unless the kernel has it already.
    static void addLinearSampler(QUtils::ShaderSource& source);
    // The low 32 bits of the instance ID, printed unsigned so that every ID names identifiers.
    uint32_t instanceNumber() { return uint32_t(getInstanceID()); }

    PluginBase* bitmapPlugin;
    QUtils::BitmapBufferInterface* bitmapBuffer;  // looked up at every frame begin
};
