// One bit per control vertex; a set bit marks a vertex that subdivision moves (a smooth
// vertex). Stored as (numBits >> 3) + 1 bytes from the heap-reporting allocation.
#pragma once

#include <new>

namespace QUtils {

class VertexSmoothBits {
public:
    VertexSmoothBits() : bytes(nullptr), numBytes(0), numBits(0) {}
    ~VertexSmoothBits() { ::operator delete(bytes); }
    VertexSmoothBits(const VertexSmoothBits&) = delete;
    VertexSmoothBits& operator=(const VertexSmoothBits&) = delete;

    // n bits, contents unspecified. The storage is kept when the byte count does not change.
    void resize(int n) {
        const int wanted = (n >> 3) + 1;
        if (wanted != numBytes) {
            ::operator delete(bytes);
            bytes = nullptr;
            numBytes = 0;
            bytes = static_cast<unsigned char*>(::operator new(wanted));
            numBytes = wanted;
        }
        numBits = n;
    }
    void setAll() {
        for (int i = 0; i < numBytes; ++i) bytes[i] = 0xff;
    }
    void set(int i) { bytes[i >> 3] |= static_cast<unsigned char>(1 << (i & 7)); }
    void clear(int i) { bytes[i >> 3] &= static_cast<unsigned char>(~(1 << (i & 7))); }
    bool isSet(int i) const { return (bytes[i >> 3] & (1 << (i & 7))) != 0; }

    int byteCount() const { return numBytes; }
    int bitCount() const { return numBits; }
    const unsigned char* data() const { return bytes; }

private:
    unsigned char* bytes;
    int numBytes;
    int numBits;
};

}  // namespace QUtils
