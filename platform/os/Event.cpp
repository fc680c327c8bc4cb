#include "platform/os/Event.h"

#include <chrono>

namespace QUtils {
namespace os {

Event::Event(Reset reset, bool initiallySignalled)
    : signalled(initiallySignalled), automatic(reset == Reset::Automatic) {}

void Event::set() {
    std::lock_guard<std::mutex> guard(stateLock);
    signalled = true;
    if (automatic)
        changed.notify_one();
    else
        changed.notify_all();
}

void Event::reset() {
    std::lock_guard<std::mutex> guard(stateLock);
    signalled = false;
}

void Event::pulse() {
    // Notified under the lock: a released waiter can only return (and its owner destroy the
    // event) after this call has let go of the event.
    std::lock_guard<std::mutex> guard(stateLock);
    ++pulses;
    changed.notify_all();
}

bool Event::wait(int milliseconds) {
    std::unique_lock<std::mutex> guard(stateLock);
    const uint64_t pulsesBefore = pulses;
    // The predicate makes spurious wake-ups harmless and catches a pulse or set that lands
    // between the test and the sleep.
    bool released = changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                     [&] { return signalled || pulses != pulsesBefore; });
    if (released && automatic && signalled) signalled = false;
    return released;
}

}  // namespace os
}  // namespace QUtils
