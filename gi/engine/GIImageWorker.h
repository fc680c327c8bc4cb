// The GI renderer's image workers. The frame's samples are handed out in passes over all
// pixels: sample s belongs to pixel s mod P (P = W x H), and a worker claims the next run of
// units (blocks of consecutive samples) from the renderer's work counter, checking for an abort
// after each unit. Each worker batches its samples' colours and adds them to the image store,
// then shows the pixels' new values in the core's image buffer, once every 1024 of its samples
// (under the accumulation lock, with its light splats): on one thread the store ends exactly as
// with samples added one by one, and the image shows each pixel's value as of its latest sample
// until the renderer shows the final values at the frame's end.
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
