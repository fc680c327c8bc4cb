/*
 * Hashing and bucket sizing for the string table, independent of its value type. A key's hash
 * modulo the bucket count picks its chain; before a new key goes in, the table asks which prime to
 * use next, and the answer is at most one step away.
 */
#include "tools/descdump/StringHashTable.h"

#include "platform/os/DebugBreak.h"

namespace QUtils {

uint32_t hashString(const char* text) {
    uint32_t h = 1910570007u;
    uint32_t bits = 0;
    for (const char* p = text; *p; ++p) {
        // A character of 0x80 or above sign-extends to a negative value, so the OR below sets the
        // upper 24 bits and overwrites the earlier characters held there.
        const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
        bits = (bits << 8) | c;
        h = (h ^ ((bits << 3) | (bits >> 7))) * (bits + 594595580u) + 2002845727u;
    }
    return h;
}

namespace hashtable {

const uint32_t primes[] = {13,       29,       59,       127,       257,       521,       1049,
                           2099,     4201,     8419,     16843,     33703,     67409,     134837,
                           269683,   539389,   1078787,  2157587,   4315183,   8630387,   17260781,
                           34521589, 69043189, 138086407, 276172823, 552345671, 1104691373};
const int numPrimes = sizeof(primes) / sizeof(primes[0]);

int resizedPrimeIndex(int primeIndex, uint32_t keyCount) {
    // The product needs 64 bits once there are many keys. With 13 buckets, 9 keys give 69 and
    // stay; 10 give 76, so the next insertion moves to 29.
    const uint64_t load = static_cast<uint64_t>(keyCount) * 100 / primes[primeIndex];
    if (load > 75 && primeIndex + 1 < numPrimes)
        return primeIndex + 1;
    if (load < 20 && primeIndex > 0)
        return primeIndex - 1;
    return primeIndex;
}

void checkFreeLinks(const void* keyWord, const void* valueWord) {
    if (keyWord != valueWord)
        os::debugBreak();
}

}  // namespace hashtable
}  // namespace QUtils
