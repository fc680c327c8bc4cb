// The SDK's character string: one pointer to a shared, reference-counted buffer. Copies share
// the buffer; a string makes its buffer its own before it changes it.
// Reference counts change with plain arithmetic: a buffer must not be copied or released by
// two threads at once.
#pragma once

#include <cstddef>

namespace QUtils {

template <class T>
class Table;

class CharStringBuf {
public:
    explicit CharStringBuf(size_t size);

    // Reallocates the characters to size bytes, keeping the content up to the smaller size;
    // size 0 frees them. Returns the new data pointer (null for size 0).
    virtual char* resize(size_t size);
    // Frees the characters; run by release() when the last reference goes.
    virtual ~CharStringBuf();

    void addRef() { ++refCount; }
    void release();

    char* data;    // C run-time heap; null when the buffer has no storage
    int refCount;  // 1 at construction
};

class CharString {
public:
    CharString() : buf(nullptr) {}
    // A null text gives the null string.
    CharString(const char* text);
    CharString(const CharString& other);
    CharString& operator=(const CharString& other);
    CharString& operator=(const char* text) {
        set(text);
        return *this;
    }
    ~CharString() { releaseBuffer(); }

    // A null text releases the buffer; any other text (the string's own included) is copied.
    void set(const char* text);
    // Appends text behind the current one; a null text does nothing and gives 0.
    int append(const char* text);
    // Owns an unshared buffer of length + 1 bytes and returns its characters. An unshared
    // buffer is resized in place (content kept); otherwise the content is undefined.
    char* allocBuffer(size_t length);
    // Gives the string a buffer of its own when it shares one.
    void makeUnique();

    // The characters, or null for the null string.
    const char* ptr() const { return buf ? buf->data : nullptr; }
    // True for the null string and for a buffer that holds only the terminator.
    bool empty() const { return !buf || !buf->data || buf->data[0] == '\0'; }
    size_t length() const;

    const CharStringBuf* buffer() const { return buf; }

private:
    void releaseBuffer();
    // Makes the buffer unshared and size bytes large; keepText copies a shared buffer's text.
    void ownBuffer(size_t size, bool keepText);
    bool holdsCharacter(const char* p) const;

    CharStringBuf* buf;  // null for the null string
};

// Destroys a table of strings: releases every string in index order, then frees the array
// (count and capacity 0).
void freeStringTable(Table<CharString>& strings);

}  // namespace QUtils
