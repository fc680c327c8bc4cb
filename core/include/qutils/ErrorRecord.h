// The error record that file readers return instead of logging: a code, a message of at most
// 511 characters, a value and an optional chained cause. The reader that makes it owns its
// allocation and release (reference counted); the core only reads it when the record is
// reported through the progress callback (ProgressCallback::reportError).
#pragma once

namespace QUtils {

struct ErrorRecord {
    int code;
    char message[512];
    int value;
    ErrorRecord* nested;
    int refCount;
};

}  // namespace QUtils
