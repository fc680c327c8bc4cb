// The paths the scaling benchmark runs: each made once for a number of render threads, then
// called from those threads at once, each call with the calling thread's index.
#pragma once

#include <memory>
#include <vector>

namespace scaling {

class Path {
public:
    virtual ~Path() = default;
    // One call of the path on render thread `thread`.
    virtual void call(int thread) = 0;
};

struct PathEntry {
    const char* name;
    const char* what;
    std::unique_ptr<Path> (*make)(int threads);
};

// Every path, in the order of the table.
const std::vector<PathEntry>& scalingPaths();

// Per-thread state on cache lines of its own, so that threads share no line they write.
template <class T>
struct alignas(64) Lane {
    T value;
};

// The factories, by subsystem.
std::unique_ptr<Path> displacedExpansionPath(int threads);
std::unique_ptr<Path> displacedRaysPath(int threads);
std::unique_ptr<Path> shQueryPath(int threads);
std::unique_ptr<Path> bitmapLookupPath(int threads);
std::unique_ptr<Path> noiseLookupPath(int threads);
std::unique_ptr<Path> blinnHitPath(int threads);
std::unique_ptr<Path> omniSamplePath(int threads);
std::unique_ptr<Path> fogUniformPath(int threads);
std::unique_ptr<Path> fogLightMode3Path(int threads);
std::unique_ptr<Path> fogLightMode4Path(int threads);
std::unique_ptr<Path> hairRaysPath(int threads);

}  // namespace scaling
