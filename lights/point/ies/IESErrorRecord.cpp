/*
 * Builds error records in raw memory, so each field is set by hand, and releases them by reference
 * count.
 */
#include "lights/point/ies/IESErrorRecord.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace QUtils {

void makeErrorRecord(ErrorRecord** out, int code, int value, const char* format, ...) {
    ErrorRecord* record = static_cast<ErrorRecord*>(::operator new(sizeof(ErrorRecord)));
    record->code = code;
    record->value = value;
    record->nested = nullptr;
    record->refCount = 1;
    record->message[0] = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        // vsnprintf cuts a long message to fit and still terminates it; without a format the zero
        // byte above leaves it empty.
        std::vsnprintf(record->message, sizeof record->message, format, args);
        va_end(args);
    }
    *out = record;
}

void releaseErrorRecord(ErrorRecord*& record) {
    if (!record)
        return;
    releaseErrorRecord(record->nested);
    if (--record->refCount <= 0)
        ::operator delete(record);
    record = nullptr;
}

}  // namespace QUtils
