// TexBitmap: shows the image of a bitmap-buffer plug-in of the core through the common uvw
// placement. It reads no file itself: colour lookups, filtered lookups and the colour range go
// to the buffer's interface together with the texture's "tile" mode.
#pragma once

#include "framework/texture/MappedTexture.h"
#include "qutils/BitmapBuffer.h"

class TexBitmap : public MappedTexture {
public:
    explicit TexBitmap(QUtils::QuilPluginDesc* desc);

    QUtils::AColor getColorAtUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw) override;
    QUtils::AColor getColorAtUVWFiltered(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                         const QUtils::Vector& duvw) override;
    void getColorRange(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getBumpGradientUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                      const QUtils::Vector& duvw) override;

    void frameBegin(QUtils::QuilRenderer* renderer) override;

private:
    PluginBase* bitmapPlugin;
    QUtils::BitmapBufferInterface* bitmapBuffer;  // looked up at every frame begin
};
