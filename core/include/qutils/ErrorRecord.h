// The error record that file readers return instead of logging: the routine that failed (a
// fixed text), a code, a message of at most 511 characters, a value and an optional chained
// cause. The reader that makes it owns its allocation and release (reference counted); the
// core only reads it when the record is reported through the progress callback
// (ProgressCallback::reportError). Making and releasing records is framework code, compiled
// into each library that makes them (framework/plugin/ErrorRecord.cpp).
#pragma once

namespace QUtils {

struct ErrorRecord {
    const char* source;  // never null: "" when the maker named no routine
    int code;
    char message[512];
    int value;
    ErrorRecord* nested;
    int refCount;
};

// Allocates a record (count 1, no nested record, no source) with code, value and the formatted
// message (at most 511 characters; an absent format gives an empty message) and stores it in
// *out.
void makeErrorRecord(ErrorRecord** out, int code, int value, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Releases the nested record first, then drops one reference, deleting the record at 0; the
// holder's pointer is cleared. Null is ignored.
void releaseErrorRecord(ErrorRecord*& record);

// Holds one record; empty means success. Releases its record when it goes.
class ErrorRecordRef {
public:
    ErrorRecordRef() = default;
    ~ErrorRecordRef() { release(); }
    ErrorRecordRef(const ErrorRecordRef&) = delete;
    ErrorRecordRef& operator=(const ErrorRecordRef&) = delete;

    bool empty() const { return record == nullptr; }
    ErrorRecord* get() const { return record; }
    const ErrorRecord* operator->() const { return record; }
    void release() { releaseErrorRecord(record); }

private:
    friend void makeErrorRecord(ErrorRecordRef&, const char*, int, const char*, ...);
    ErrorRecord* record = nullptr;
};

// Places a new record (count 1, value 0, no nested record) in the holder, releasing what it
// held: source is a fixed text naming the failing routine, the message is formatted as above.
// When no memory can be had the holder is left as it was.
void makeErrorRecord(ErrorRecordRef& holder, const char* source, int code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace QUtils
