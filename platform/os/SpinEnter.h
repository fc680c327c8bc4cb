// The spinning enter that tree builds and their shared stores use: a short wait for a busy
// section is cheaper than a sleep, a longer one yields the time slice, and only then the
// thread blocks.
#pragma once

#include "platform/os/CriticalSection.h"

namespace QUtils {
namespace os {

constexpr int spinEnterPlainTries = 1500;
constexpr int spinEnterYieldingTries = 1500;

// Tries spinEnterPlainTries times, then spinEnterYieldingTries times with a yield after each
// failed try, then blocks. Leave with section.leave().
void spinEnter(CriticalSection& section);

// Spinning enter on construction, leave on destruction.
class SpinGuard {
public:
    explicit SpinGuard(CriticalSection& section) : held(section) { spinEnter(held); }
    ~SpinGuard() { held.leave(); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    CriticalSection& held;
};

}  // namespace os
}  // namespace QUtils
