// Making and releasing the reference-counted error records that file readers return.
#pragma once

#include "qutils/ErrorRecord.h"

namespace QUtils {

// Allocates a record (count 1, no nested record) with code, value and the formatted message
// (at most 511 characters; an absent format gives an empty message) and stores it in *out.
void makeErrorRecord(ErrorRecord** out, int code, int value, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Releases the nested record first, then drops one reference, deleting the record at 0; the
// holder's pointer is cleared. Null is ignored.
void releaseErrorRecord(ErrorRecord*& record);

}  // namespace QUtils
