// Events of the original platform over a condition variable. Waits take a time-out so that
// callers can wait in steps and do other work (progress updates) between them.
//
// pulse() releases only the threads waiting at that moment and leaves the event unsignalled:
// a pulse given before a thread starts waiting is not seen by it. Callers that may miss a
// pulse must test their own completion condition after every time-out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace QUtils {
namespace os {

class Event {
public:
    enum class Reset { Manual, Automatic };

    Event(Reset reset, bool initiallySignalled);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Signals until reset (manual) or until one waiter is released (automatic).
    void set();
    void reset();
    // Releases every thread waiting now; the event stays unsignalled.
    void pulse();

    // True when the event was signalled, or pulsed after the call began, within the time-out.
    bool wait(int milliseconds);

private:
    std::mutex stateLock;
    std::condition_variable changed;
    uint64_t pulses = 0;
    bool signalled;
    const bool automatic;
};

}  // namespace os
}  // namespace QUtils
