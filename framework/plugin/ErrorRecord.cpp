/*
 * Builds reference-counted error records with a formatted message and releases them along their
 * nested chain. Both makeErrorRecord forms fill the record through newErrorRecord and differ in
 * how they take a failed allocation: one throws the heap report, the other leaves its holder
 * alone. A new record starts with one reference, which belongs to whoever receives it.
 */
#include "qutils/ErrorRecord.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "framework/plugin/Allocation.h"

namespace QUtils {

namespace {

ErrorRecord* newErrorRecord(const char* source, int code, int value, const char* format, va_list args) {
    // Plain storage without a constructor call, so every field is set below and the release uses
    // ::operator delete.
    ErrorRecord* record = static_cast<ErrorRecord*>(::operator new(sizeof(ErrorRecord), std::nothrow));
    if (!record)
        return nullptr;
    record->source = source ? source : "";
    record->code = code;
    record->value = value;
    record->nested = nullptr;
    record->refCount = 1;
    record->message[0] = 0;
    if (format)
        std::vsnprintf(record->message, sizeof record->message, format, args);
    return record;
}

}  // namespace

void makeErrorRecord(ErrorRecord** out, int code, int value, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ErrorRecord* record = newErrorRecord(nullptr, code, value, format, args);
    va_end(args);
    // This form has no holder to leave as it was: a failure is the allocation's report.
    if (!record)
        throwAllocationFailure(sizeof(ErrorRecord));
    *out = record;
}

void makeErrorRecord(ErrorRecordRef& holder, const char* source, int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ErrorRecord* record = newErrorRecord(source, code, 0, format, args);
    va_end(args);
    if (!record)
        return;
    // Released only after the new message is formatted, so the arguments may point into the old
    // record.
    holder.release();
    holder.record = record;
}

void releaseErrorRecord(ErrorRecord*& record) {
    if (!record)
        return;
    releaseErrorRecord(record->nested);
    if (--record->refCount <= 0)
        ::operator delete(record);
    // The caller's pointer is cleared even when other references keep the record alive.
    record = nullptr;
}

}  // namespace QUtils
