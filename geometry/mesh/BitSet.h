// One bit per element (a map channel's vertex flags, a mesh's geometric vertex flags), in bytes
// of eight bits, lowest bit first.
#pragma once

#include <cstdint>
#include <cstring>

struct BitSet {
    uint8_t* bytes = nullptr;
    int numBytes = 0;
    int numBits = 0;

    BitSet() = default;
    ~BitSet() { release(); }
    BitSet(const BitSet&) = delete;
    BitSet& operator=(const BitSet&) = delete;

    // Room for n bits, (n >> 3) + 1 bytes, every byte set to fill.
    void resize(int n, uint8_t fill) {
        release();
        if (n < 0) n = 0;
        numBytes = (n >> 3) + 1;
        numBits = n;
        bytes = new uint8_t[numBytes];
        std::memset(bytes, fill, numBytes);
    }
    void release() {
        delete[] bytes;
        bytes = nullptr;
        numBytes = 0;
        numBits = 0;
    }
    // Bits outside the set read as 0 and are never written.
    int get(int i) const { return contains(i) ? (bytes[i >> 3] >> (i & 7)) & 1 : 0; }
    void set(int i) {
        if (contains(i)) bytes[i >> 3] |= uint8_t(1u << (i & 7));
    }
    void clear(int i) {
        if (contains(i)) bytes[i >> 3] &= uint8_t(~(1u << (i & 7)));
    }
    bool contains(int i) const { return i >= 0 && i < numBits; }
};
