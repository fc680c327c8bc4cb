// What the sequence data offers a renderer that traces its own paths: each render thread's
// path record (PathVertex), from which the contexts of one path draw their numbers, and the
// camera-ray object, which aims a context along the camera ray through an image position.
//
// Stand-in behaviour (no part of the product): a record's numbers are a hash of its fields, the
// seed of its last reset, the number of resets since it was handed out and the dimension, so a
// path's numbers follow from what identifies it and are the same on every run.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;
class QuilFrameData;
struct CameraRay;

// The path record of a context (QuilContext::pathRecord).
class QUIL_API PathVertex {
public:
    // Which path the record numbers: its stream, budget and index fields and its pixel.
    int stream = 0;
    int budget = 0;
    uint32_t index = 0;
    int pixelX = 0, pixelY = 0;

    void setPixel(int x, int y) {
        pixelX = x;
        pixelY = y;
    }
    // Starts a new sequence of numbers from dimension 0. Its values depend on the fields as
    // they are when a value is drawn, on seed and on the resets seen since the record was
    // handed out.
    void reset(uint32_t seed);
    // The current sequence's value of dimension dim, in [0, 1).
    float getValue(int dim) const;
    // The value of the next dimension not yet drawn (the contexts' getDMCValue draws here).
    float nextValue() { return getValue(nextDimension++); }

private:
    uint64_t key = 0;
    uint64_t resets = 0;
    int nextDimension = 0;
};

// The sequence data's path-sampling source: one record per render thread, handed out blank
// (all fields 0, no resets seen) and given back by the thread itself (no lock).
class QUIL_API PathSamplingSource {
public:
    explicit PathSamplingSource(int threads = 1) : slots(threads > 0 ? threads : 1) {}
    // The thread's record for paths of a kind (the stand-in keeps one record per thread for
    // every kind); null for a thread outside the source.
    PathVertex* getRecord(int threadIndex, int kind);
    // The path that used the record is done (a record of another source is ignored).
    void handBack(PathVertex* record);
    // Records handed out and not yet given back, over all threads (for tests).
    int outstanding() const;

private:
    // A thread's record and the count of its records out. Every path writes both, so each
    // thread's pair has cache lines of its own, which the other threads never touch.
    struct alignas(64) Slot {
        PathVertex record;
        std::atomic<int> out{0};
    };
    std::vector<Slot> slots;
};

// The camera's direction density for a ray it generated: 2 pi over the solid angle of one pixel
// (|dD/dx x dD/dy|, from the ray's direction derivatives) times the frame's image width and
// height, the density per solid angle (in units where the uniform hemisphere is 1) of a
// direction drawn by picking a pixel uniformly and a point in it. 0 for a degenerate pixel.
QUIL_API float cameraDirectionDensity(const CameraRay& ray, const QuilFrameData& frame);

// The sequence data's camera-ray object.
class QUIL_API CameraRayObject {
public:
    // Sets the context to the camera ray through image position (x, y) (pixels) at time, with
    // lens samples (lensU, lensV), from the camera sampler of the context's renderer's sequence
    // data: ray origin, unit direction and span, interval [near, far], motionTime, imageX and
    // imageY, the direction differentials dDdx and dDdy; emissionWeight becomes 1 (the density
    // of the camera's point) and emissionSolidAngle cameraDirectionDensity. Answers 0 and leaves
    // the context as it was without a renderer, a camera or a valid ray.
    int setRay(QuilContext& rc, double x, double y, float lensU, float lensV, double time) const;
};

}  // namespace QUtils
