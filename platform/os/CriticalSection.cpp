#include "platform/os/CriticalSection.h"

#include <immintrin.h>

namespace QUtils {
namespace os {

void CriticalSection::init(unsigned spinCount) {
    spins = spinCount;
    if (initialized)
        return;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    initialized = true;
}

void CriticalSection::destroy() {
    if (!initialized)
        return;
    pthread_mutex_destroy(&mutex);
    initialized = false;
}

void CriticalSection::enter() {
    // A short wait is cheaper spent spinning than in a kernel sleep and wake-up.
    for (unsigned i = 0; i < spins; ++i) {
        if (mayEnter() && pthread_mutex_trylock(&mutex) == 0) {
            entered();
            return;
        }
        _mm_pause();
    }
    pthread_mutex_lock(&mutex);
    entered();
}

bool CriticalSection::tryEnter() {
    if (pthread_mutex_trylock(&mutex) != 0)
        return false;
    entered();
    return true;
}

void CriticalSection::entered() {
    if (depth++ == 0)
        owner.store(pthread_self(), std::memory_order_relaxed);
}

void CriticalSection::leave() {
    if (--depth == 0)
        owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&mutex);
}

}  // namespace os
}  // namespace QUtils
