#include "platform/os/SpinEnter.h"

#include <thread>

namespace QUtils {
namespace os {

void spinEnter(CriticalSection& section) {
    for (int i = 0; i < spinEnterPlainTries; ++i) {
        if (section.tryEnter()) return;
    }
    for (int i = 0; i < spinEnterYieldingTries; ++i) {
        if (section.tryEnter()) return;
        std::this_thread::yield();
    }
    section.enter();
}

}  // namespace os
}  // namespace QUtils
