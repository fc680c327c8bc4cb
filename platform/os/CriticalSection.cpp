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
    // A short wait is cheaper spent spinning than in a kernel sleep and wake-up. The first try
    // is made at once (a free section, or one this thread holds already).
    for (unsigned i = 0; i < spins; ++i) {
        if ((i == 0 || looksFree()) && pthread_mutex_trylock(&mutex) == 0)
            return;
        _mm_pause();
    }
    pthread_mutex_lock(&mutex);
}

bool CriticalSection::tryEnter() {
    return pthread_mutex_trylock(&mutex) == 0;
}

void CriticalSection::leave() {
    pthread_mutex_unlock(&mutex);
}

}  // namespace os
}  // namespace QUtils
