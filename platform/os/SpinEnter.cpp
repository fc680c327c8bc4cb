#include "platform/os/SpinEnter.h"

#include <immintrin.h>
#include <thread>

namespace QUtils {
namespace os {

void spinEnter(CriticalSection& section) {
    // A try takes the section's line from its holder and so holds it up: only a section that
    // looks free is tried, and a pause between reads leaves the line be for a moment.
    for (int i = 0; i < spinEnterPlainTries; ++i) {
        if (section.mayEnter() && section.tryEnter()) return;
        _mm_pause();
    }
    for (int i = 0; i < spinEnterYieldingTries; ++i) {
        if (section.mayEnter() && section.tryEnter()) return;
        std::this_thread::yield();
    }
    section.enter();
}

}  // namespace os
}  // namespace QUtils
