#include "settings/rayserver/ThreadCompletionEvent.h"

#include <algorithm>

namespace QUtils {

namespace {
constexpr int waitStep = 100;  // milliseconds
}  // namespace

int ThreadCompletionEvent::start(int n) {
    if (count.load() > 0) return 0;
    if (!event) event.reset(new os::Event(os::Event::Reset::Manual, false));
    count.store(n);
    event->reset();
    return n;
}

void ThreadCompletionEvent::finish() {
    int n = count.load();
    while (n > 0 && !count.compare_exchange_weak(n, n - 1)) {
    }
    if (n == 1 && event) event->set();
}

int ThreadCompletionEvent::wait(int milliseconds) {
    int left = std::max(milliseconds, 0);
    for (;;) {
        if (count.load() <= 0) return 0;
        if (left <= 0) return 1;
        const int step = std::min(left, waitStep);
        if (event && event->wait(step)) {
            // The last job of the previous round may set the event after start() reset it: a
            // set event with jobs still pending is stale. Clearing it before re-reading the
            // count loses no real finish, which lowers the count before it sets the event.
            if (count.load() > 0) event->reset();
            continue;
        }
        left -= step;
    }
}

void ThreadCompletionEvent::close() { event.reset(); }

}  // namespace QUtils
