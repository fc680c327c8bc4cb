// The GI renderer's image workers. The frame's samples are handed out in passes over all
// pixels: sample s belongs to pixel s mod P (P = W x H), and a worker claims the next block of
// consecutive samples (a unit) from the renderer's work counter. Each sample's colour goes into
// the image store and the pixel's new value into the core's image buffer at once.
#pragma once

#include <cstdint>

#include "qutils/ThreadManager.h"

namespace QUtils {

class NewGIRenderer;

// Units of `block` consecutive samples covering `samples`: blocks of 1, doubled (and the unit
// count halved) while there are 2^30 units or more, so that the 32-bit work counter never wraps.
struct GIWorkDivision {
    uint64_t units;
    uint64_t block;
};
GIWorkDivision divideWork(uint64_t samples);

// One worker per render thread; the thread manager runs it on every thread.
class MyRenderingThreadProc final : public MultiThreaded {
public:
    explicit MyRenderingThreadProc(NewGIRenderer& renderer) : renderer(renderer) {}
    // Runs the worker of threadIndex; answers 0.
    int run(int* abortFlag, int* doneCounter, int threadIndex, int threadCount) override;

private:
    NewGIRenderer& renderer;
};

}  // namespace QUtils
