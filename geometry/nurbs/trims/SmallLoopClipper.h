// Ear clipping of a loop of few points by plain scans, without a tree of its points.
#pragma once

#include <cstddef>
#include <memory>

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

// Loops of up to this many points are clipped by scans of their points: for the few points the
// cells of a tessellation mostly hand over, a tree of them and of the ears costs more to build than
// the scans it saves. Past 48 points, a scan looks only into the groups of points in loop order
// (eight, past 512 points sixteen, past 1,024 thirty-two) whose boxes meet an ear's and lie not
// wholly outside it, and ends at the first point that blocks the ear; past 64, it passes over the
// points in the box but outside the ear's triangle four at a time, so that a loop whose ears' boxes
// hold many points (a fan) costs little more. At 1,500 to 2,048 points the scans take 0.4-0.9 of
// the tree's time (a random star's 0.4), and 0.15-0.9 of earcut's; the masks of groups and of
// blocks of corners take one word. At 3,000 to 4,096 points a fan's or a zig-zag's take 1.1-1.5.
constexpr size_t kSmallLoopPoints = 2048;

// Of those, loops of up to this many points are clipped on the stack, in 48 KB at most; larger
// ones take up to four times that, in a SmallLoopRoom.
constexpr size_t kStackLoopPoints = 512;

// The triangles triangulateLoop gives, by the same rules, for a loop of 3 to kStackLoopPoints
// finite points. Allocates nothing.
void clipSmallLoop(const UVLoop& loop, TriCallback& callback);

// The storage that loops of more than kStackLoopPoints points are clipped in, made at the first
// such loop and kept from loop to loop. Serves one call at a time.
class SmallLoopRoom {
public:
    SmallLoopRoom();
    ~SmallLoopRoom();
    SmallLoopRoom(const SmallLoopRoom&) = delete;
    SmallLoopRoom& operator=(const SmallLoopRoom&) = delete;

    // The triangles triangulateLoop gives for a loop of 3 to kSmallLoopPoints finite points.
    void clip(const UVLoop& loop, TriCallback& callback);

private:
    struct Storage;
    std::unique_ptr<Storage> storage_;
};

}  // namespace QUtils
