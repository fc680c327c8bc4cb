// Which optional mapped-texture rows ("tile", "use_3d_mapping", "wrap") each one-texture library
// registers in its parameter description and binds in its texture, and whether its texture
// holds the renderer's shared noise from render begin to render end.
//
// Each library passes the registration flags to MappedTextureParams and the binding flags to
// MappedTexture (or CommonTexture). Both words carry the same row bits; bit 4 (shared noise)
// appears in the binding flags only. A row a library leaves out keeps the texture's built-in
// value (tile 0, use_3d_mapping 0, wrap 1); a registered row starts from its registered default
// (tile 1, use_3d_mapping true, wrap true).
#pragma once

#include "framework/texture/MappedTexture.h"

struct OneTextureFlags {
    int registration;  // MappedTextureParams
    int binding;       // MappedTexture / CommonTexture
};

namespace OneTextureLibraries {

constexpr int tileRow = MappedTexture::FLAG_TILE;
constexpr int mapping3dRow = MappedTexture::FLAG_3D_MAPPING;
constexpr int wrapRow = MappedTexture::FLAG_WRAP;
constexpr int sharedNoise = CommonTexture::FLAG_SHARED_NOISE;

constexpr OneTextureFlags Cellular{mapping3dRow, mapping3dRow};
constexpr OneTextureFlags Ramp{0, sharedNoise};
constexpr OneTextureFlags Wood{mapping3dRow | wrapRow, mapping3dRow | sharedNoise | wrapRow};
constexpr OneTextureFlags Noise{mapping3dRow | wrapRow, mapping3dRow | sharedNoise | wrapRow};
constexpr OneTextureFlags Marble{mapping3dRow | wrapRow, mapping3dRow | sharedNoise | wrapRow};
constexpr OneTextureFlags CustomBitmap{tileRow, tileRow};
constexpr OneTextureFlags Rock{mapping3dRow | wrapRow, mapping3dRow | sharedNoise | wrapRow};
constexpr OneTextureFlags Cloth{0, sharedNoise};
constexpr OneTextureFlags Granite{mapping3dRow | wrapRow, mapping3dRow | wrapRow};
constexpr OneTextureFlags Bitmap{tileRow, tileRow};
constexpr OneTextureFlags Leather{wrapRow, wrapRow};
constexpr OneTextureFlags Grid{0, 0};
constexpr OneTextureFlags Snow{mapping3dRow | wrapRow, mapping3dRow | wrapRow};
// The layered texture is a CommonTexture: common rows only, nothing bound beyond them.
constexpr OneTextureFlags Layered{0, 0};

}  // namespace OneTextureLibraries
