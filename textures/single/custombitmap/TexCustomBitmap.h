// TexCustomBitmap: a mapped colour texture whose image is named per object by the hit geometry.
// The first colour lookup of a render reads the shade data's text attribute "bmpname", creates
// the core's "BitmapBuffer" plug-in with the file "c:/temp/" + that name, and from then on
// forwards every lookup to it: the first object shaded in a render decides the image for all.
#pragma once

#include <atomic>
#include <mutex>

#include "framework/texture/MappedTexture.h"
#include "qutils/BitmapBuffer.h"
#include "textures/single/custombitmap/DefStringParam.h"

class TexCustomBitmap : public MappedTexture {
public:
    explicit TexCustomBitmap(QUtils::QuilPluginDesc* desc);
    ~TexCustomBitmap() override;

    QUtils::AColor getColorAtUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw) override;
    QUtils::AColor getColorAtUVWFiltered(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                         const QUtils::Vector& duvw) override;
    void getColorRange(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getBumpGradientUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                      const QUtils::Vector& duvw) override;

    void renderBegin(QUtils::QuilRenderer* renderer) override;
    void renderEnd(QUtils::QuilRenderer* renderer) override;
    void frameBegin(QUtils::QuilRenderer* renderer) override;
    void frameEnd(QUtils::QuilRenderer* renderer) override;

private:
    // The buffer's interface after the render's one set-up (null when it failed).
    QUtils::BitmapBufferInterface* bufferFor(QUtils::QuilContext& rc);
    void setUp(QUtils::QuilContext& rc);
    void deleteBuffer();

    // Set once per render under setUpLock (release); read without the lock (acquire), after
    // which bufferPlugin and buffer are stable until render end.
    std::atomic<int> initialised;
    Plugin* bufferPlugin;
    QUtils::BitmapBufferInterface* buffer;
    std::mutex setUpLock;
    QUtils::DefStringParam fileParam;
};
