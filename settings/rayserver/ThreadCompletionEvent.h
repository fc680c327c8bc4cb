// A count of pending jobs with an event that the job finishing last sets: the thread that
// started the jobs waits on it in steps, doing other work (progress updates) in between.
//
// The event is manual-reset and is set, never pulsed, so a finish that comes before the waiter
// waits is not lost; each wait step also re-reads the count, so a waiter never sleeps past the
// end of its step once the count is 0, and a set event only ends the wait once the count says
// so (a late set from the previous round is cleared).
#pragma once

#include <atomic>
#include <memory>

#include "platform/os/Event.h"

namespace QUtils {

class ThreadCompletionEvent {
public:
    ThreadCompletionEvent() = default;
    ThreadCompletionEvent(const ThreadCompletionEvent&) = delete;
    ThreadCompletionEvent& operator=(const ThreadCompletionEvent&) = delete;

    // Arms for n jobs and returns n; returns 0 and changes nothing while jobs are pending. The
    // event is made on first use.
    int start(int n);
    // One job is done; the one that brings the count to 0 sets the event.
    void finish();
    // Non-zero when jobs are still pending after waiting up to milliseconds (in steps of at
    // most 100 ms, each re-reading the count); 0 once none is pending.
    int wait(int milliseconds);
    // Forgets the event (the next start makes a new one).
    void close();

    int pending() const { return count.load(); }

private:
    std::atomic<int> count{0};
    std::unique_ptr<os::Event> event;
};

}  // namespace QUtils
