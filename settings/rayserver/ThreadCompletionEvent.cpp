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
        const int step = std::min(left, waitStep);
        if (event && event->wait(step)) return 0;
        left -= step;
        if (left <= 0) return count.load() > 0 ? 1 : 0;
    }
}

void ThreadCompletionEvent::close() { event.reset(); }

}  // namespace QUtils
