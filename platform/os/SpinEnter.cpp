#include "platform/os/SpinEnter.h"

#include <immintrin.h>
#include <thread>

namespace QUtils {
namespace os {

void spinEnter(CriticalSection& section) {
    // A try takes the section's line from its holder and so holds it up: after the first, only
    // a section that looks free is tried, with a pause between reads.
    for (int i = 0; i < spinEnterPlainTries; ++i) {
        if ((i == 0 || section.looksFree()) && section.tryEnter()) return;
        _mm_pause();
    }
    for (int i = 0; i < spinEnterYieldingTries; ++i) {
        if (section.looksFree() && section.tryEnter()) return;
        std::this_thread::yield();
    }
    section.enter();
}

}  // namespace os
}  // namespace QUtils
