#include "gi/engine/SplatBuffer.h"

#include <chrono>

#include "gi/engine/GIImageStore.h"
#include "gi/engine/SampleBatch.h"
#include "platform/os/SpinEnter.h"

namespace QUtils {

namespace {

// Enters the accumulation lock by spinning (os::spinEnter); when the lock was busy, the time
// spent waiting for it is added to waitedNs (an uncontended enter costs one try and no clock).
void enterAccumulation(os::CriticalSection& lock, uint64_t& waitedNs) {
    if (lock.tryEnter()) return;
    const auto start = std::chrono::steady_clock::now();
    os::spinEnter(lock);
    waitedNs += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

void SplatBuffer::add(float x, float y, const Color& c, float weight) {
    if (count >= capacity) flush();
    entries[count++] = {x, y, c, weight};
}

bool SplatBuffer::pending() const { return count > 0 || (samples && samples->size() > 0); }

void SplatBuffer::flush() {
    if (!pending()) return;
    enterAccumulation(lock, waited);
    moveIntoStoreAndLeave();
}

bool SplatBuffer::tryFlush() {
    if (!pending()) return true;
    if (!lock.tryEnter()) return false;
    moveIntoStoreAndLeave();
    return true;
}

void SplatBuffer::moveIntoStoreAndLeave() {
    const bool withSamples = samples && samples->size() > 0;
    if (withSamples) samples->addTo(store);
    for (int k = 0; k < count; ++k) store.addSplat(entries[k].x, entries[k].y, entries[k].c, entries[k].weight);
    lock.leave();
    count = 0;
    if (withSamples) samples->show();
}

}  // namespace QUtils
