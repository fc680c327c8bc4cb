// What the core offers a renderer replacement that writes the image itself: the output image
// buffer (pixel rectangles and region refreshes), the hook it calls once before its workers
// start and the colour processing it applies to a pixel's value before display. The sequence
// data holds one of each (null: none).
//
// Stand-in behaviour: StandInImageBuffer keeps the last colour written to each pixel of a
// width x height grid, counts rectangle writes (and those that reach outside the grid) and
// records every refresh; RenderStartHook counts its calls; ColorProcessor has no stand-in of
// its own (tests derive one). All three may be called from several render threads at once.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QUIL_API ImageBuffer {
public:
    virtual ~ImageBuffer();
    // Sets the pixels [x0, x1) x [y0, y1) to color; second is the write's second colour, kept
    // by the core for its own use.
    virtual void setRect(int x0, int y0, int x1, int y1, const Color& color, const Color& second) = 0;
    // Asks the display to show the pixels [x0, x1) x [y0, y1) as they now stand.
    virtual void refresh(int x0, int y0, int x1, int y1) = 0;
};

class QUIL_API StandInImageBuffer : public ImageBuffer {
public:
    struct Rect {
        int x0, y0, x1, y1;
    };

    // Clears the grid to black and forgets every record.
    void resize(int width, int height);
    void setRect(int x0, int y0, int x1, int y1, const Color& color, const Color& second) override;
    void refresh(int x0, int y0, int x1, int y1) override;

    Color pixel(int x, int y);
    long long writeCount();
    // Writes with a pixel outside the grid (those pixels are not stored).
    long long outsideWrites();
    Color lastSecond();
    std::vector<Rect> refreshes();

private:
    std::mutex lock;
    int width = 0, height = 0;
    std::vector<Color> pixels;
    long long writes = 0, outside = 0;
    Color second;
    std::vector<Rect> refreshed;
};

class QUIL_API RenderStartHook {
public:
    virtual ~RenderStartHook();
    // Called once before a renderer replacement's workers start.
    virtual void renderStarting() { calls.fetch_add(1); }
    std::atomic<int> calls{0};
};

class QUIL_API ColorProcessor {
public:
    virtual ~ColorProcessor();
    // The colour to display for value at image position (x, y); flags are the caller's (0).
    virtual Color process(const Color& value, double x, double y, int flags) = 0;
};

}  // namespace QUtils
