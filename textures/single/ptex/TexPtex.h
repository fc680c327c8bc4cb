// TexPtex: a colour texture read from a Ptex per-face texture file, evaluated on the render
// triangles of the polygon mesh the file was painted on. Each hit is mapped back to its polygon
// face, then to the Ptex face and face-local (u, v), and filtered (optionally over the ray
// differentials' footprint). Shades opaque white when it has no usable file or mesh.
#pragma once

#include <memory>

#include "framework/plugin/RefArray.h"
#include "framework/plugin/ShadeCache.h"
#include "framework/texture/QuilTexture.h"
#include "platform/os/CriticalSection.h"
#include "platform/ptex/Ptexture.h"
#include "textures/single/ptex/OrigMesh.h"

class TexPtex : public QUtils::QuilTexture {
public:
    explicit TexPtex(QUtils::QuilPluginDesc* desc);
    ~TexPtex() override;

    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;

    void frameBegin(QUtils::QuilRenderer* renderer) override;
    void frameEnd(QUtils::QuilRenderer* renderer) override;

    struct CacheEntry {
        uint32_t stamp;
        QUtils::AColor color;
    };

private:
    // A Ptex face and the frame of its (u, v) in object space.
    struct FaceFrame {
        double origin[3], edge1[3], edge2[3];
        int ptexFace = 0;
        int rotation = 0;
    };

    bool setUpFrame(QUtils::QuilRenderer* renderer);
    bool validFrame() const;
    void releaseFrame();
    bool faceFrame(int triangle, const double p[3], FaceFrame& frame) const;
    bool lookup(QUtils::QuilContext& rc, QUtils::AColor& result);
    QUtils::AColor mapChannels(const float* c, int n) const;

    const char* ptex_file = nullptr;
    int filter_type = 0;
    float sharpness = 0.0f, width = 1.0f, blur = 0.0f;
    int lerp = 0, reverse_vertices = 0;
    int r_channel = 0, g_channel = 1, b_channel = 2, a_channel = -1;
    int auto_color = 1, auto_alpha = 1, alpha_type = -1;

    QUtils::ShadeCache<CacheEntry> cache;
    QUtils::os::CriticalSection filterLock;

    // Per frame.
    quilptex::PtexTexture* texture = nullptr;
    quilptex::PtexFilter* filter = nullptr;
    OrigMesh* mesh = nullptr;
    QUtils::RefArray<QUtils::Vector> vertexList;
    QUtils::RefArray<int> origFaceList, faceList;
    const int* faces = nullptr;
    bool ready = false;
};
