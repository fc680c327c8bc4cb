/*
 * Allocates a GPU light record and its data block separately with operator new, and frees both
 * together.
 */
#include "lights/point/common/RTLightRecords.h"

#include <new>

namespace QUtils {

RTLightRecord* newRTLightRecord(int type, int size) {
    RTLightRecord* record = static_cast<RTLightRecord*>(::operator new(sizeof(RTLightRecord)));
    try {
        record->data = ::operator new(size_t(size));
    } catch (...) {
        ::operator delete(record);
        throw;
    }
    // size must be at least 4, because the type is then copied over the first zeroed word.
    std::memset(record->data, 0, size_t(size));
    std::memcpy(record->data, &type, 4);
    record->type = type;
    record->size = size;
    return record;
}

void freeRTLightRecord(RTLightRecord* record) {
    if (!record)
        return;
    ::operator delete(record->data);
    ::operator delete(record);
}

}  // namespace QUtils
