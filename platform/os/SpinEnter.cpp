#include "platform/os/SpinEnter.h"

#include <immintrin.h>
#include <thread>

namespace QUtils {
namespace os {

void spinEnter(CriticalSection& section) {
    for (int i = 0; i < spinEnterPlainTries; ++i) {
        if (section.tryEnter()) return;
        // Tries back to back take the section's line from its holder again and again and so
        // hold it up; a pause between them leaves it be for a moment.
        _mm_pause();
    }
    for (int i = 0; i < spinEnterYieldingTries; ++i) {
        if (section.tryEnter()) return;
        std::this_thread::yield();
    }
    section.enter();
}

}  // namespace os
}  // namespace QUtils
