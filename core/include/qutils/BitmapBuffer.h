// Bitmap buffers: the core's image plug-ins. A bitmap texture reads its image only through the
// buffer's interface (0x77780003, no name string): colour lookups at (u, v) with a tile mode, a
// lookup filtered over a (du, dv) footprint, the image's colour range, its size in pixels and
// a lookup at (u, v) in 0..1, both ends included (for tables stored in images).
//
// The stand-in core offers one such plug-in, "BitmapBuffer", found by name through the scene
// host and the renderer's plug-in factory like a library's plug-in. It has the parameters
// "file" (string), "gamma" (float, 1) and "color_space" (integer, 1); at frame begin it takes
// the in-memory image that tests registered under its "file" (StandInBitmaps below) and reads no
// file. Its lookups are nearest-pixel: pixel column floor(u * width), row floor(v * height),
// row 0 at v = 0. Tile modes: 0 none (u or v outside 0..1 gives transparent black), 1 tile in
// u and v, 2 in u only, 3 in v only (the other coordinate as in mode 0). The filtered lookup is
// the same nearest-pixel lookup; "gamma" and "color_space" are kept, not applied. Without an
// image every lookup and the range are (0, 0, 0, 0). Lookups of many threads write no line they
// share: each thread counts its own (the record adds them up, ended threads' too), and the
// last tile modes are written only when they change.
#pragma once

#include <string>
#include <vector>

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class BitmapBufferInterface : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 0x77780003;
    InterfaceID getInterfaceID() const override { return interfaceID; }
    virtual void getColor(AColor& result, float u, float v, int tileMode) = 0;
    virtual void getFilteredColor(AColor& result, float u, float v, float du, float dv, int tileMode) = 0;
    virtual void getColorRange(AColor& min, AColor& max) = 0;
    virtual void getSize(int& width, int& height) = 0;
    virtual AColor getColorAtUV(float u, float v, int flags) = 0;
};

// The test side of the stand-in's bitmap buffers: images by file name, and what the buffers saw.
namespace StandInBitmaps {

// Registers (or replaces) the image a buffer whose "file" is path shows: width x height pixels,
// row by row from v = 0.
QUIL_API void addImage(const char* path, int width, int height, const std::vector<AColor>& pixels);
QUIL_API void clearImages();

struct Record {
    int created = 0;          // buffers made since the last resetRecord
    int alive = 0;            // buffers not yet deleted
    int renderBegins = 0, frameBegins = 0, frameEnds = 0, renderEnds = 0;
    int lookups = 0;          // plain and filtered lookups
    int lastTileMode = -1;    // tile mode of the last lookup
    int lastFilteredTileMode = -1;
    std::string lastFile;     // "file" as the last frame begin read it
};
QUIL_API Record record();
// Zeroes the counters other than "alive".
QUIL_API void resetRecord();

}  // namespace StandInBitmaps

}  // namespace QUtils
