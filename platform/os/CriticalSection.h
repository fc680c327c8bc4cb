// Recursive lock with an optional spin phase (the critical section of the original platform):
// enter() tries spinCount times before it blocks; the owning thread may enter again and must
// leave as often as it entered. Waiters read the lock's state and try only when it looks free:
// a try writes the lock's cache line and so slows its holder down.
#pragma once

#include <pthread.h>

namespace QUtils {
namespace os {

class CriticalSection {
public:
    // Not usable until init(); for owners that set their sections up explicitly.
    CriticalSection() = default;
    explicit CriticalSection(unsigned spinCount) { init(spinCount); }
    ~CriticalSection() { destroy(); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // Initialising twice keeps the first set-up and only changes the spin count.
    void init(unsigned spinCount);
    // Idempotent; the section must not be held.
    void destroy();
    bool isInitialized() const { return initialized; }
    unsigned spinCount() const { return spins; }

    void enter();
    // Non-zero when the section was entered (it was free or already held by this thread).
    bool tryEnter();
    void leave();
    // Whether no thread holds the section now: a hint for spinning waiters (another thread may
    // take it before they try); it writes nothing. Only glibc's mutex has a lock word we may read;
    // elsewhere the section always looks free and waiters simply try.
#if defined(__GLIBC__)
    static constexpr bool readsLockState = true;
    bool looksFree() const { return __atomic_load_n(&mutex.__data.__lock, __ATOMIC_RELAXED) == 0; }
#else
    static constexpr bool readsLockState = false;
    bool looksFree() const { return true; }
#endif

private:
    pthread_mutex_t mutex;
    unsigned spins = 0;
    bool initialized = false;
};

// Enters on construction, leaves on destruction.
class SectionGuard {
public:
    explicit SectionGuard(CriticalSection& section) : held(section) { held.enter(); }
    ~SectionGuard() { held.leave(); }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

private:
    CriticalSection& held;
};

}  // namespace os
}  // namespace QUtils
