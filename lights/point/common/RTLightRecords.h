// GPU light records: {type, data block, size}, the block beginning with the type again. Both
// come from the heap-reporting allocation (its report and thrown text on failure).
#pragma once

#include <cstring>

#include "framework/light/LightInterfaces.h"

namespace QUtils {

// A record with a zeroed data block of size bytes whose first word is the type.
RTLightRecord* newRTLightRecord(int type, int size);
// Frees the data block, then the record; null is ignored.
void freeRTLightRecord(RTLightRecord* record);

// Writes consecutive 32-bit words into a record's block.
class RTLightWriter {
public:
    explicit RTLightWriter(RTLightRecord* record, int word = 1)
        : block(static_cast<unsigned char*>(record->data)), offset(word * 4) {}
    void putFloat(float f) { std::memcpy(block + offset, &f, 4), offset += 4; }
    void putInt(int i) { std::memcpy(block + offset, &i, 4), offset += 4; }
    void putVector(const Vector& v) { putFloat(v.x), putFloat(v.y), putFloat(v.z); }
    void putColor(const Color& c) { putFloat(c.r), putFloat(c.g), putFloat(c.b); }
    void putMatrix(const Matrix& m) { putVector(m.f[0]), putVector(m.f[1]), putVector(m.f[2]); }
    int word() const { return offset / 4; }

private:
    unsigned char* block;
    int offset;
};

}  // namespace QUtils
