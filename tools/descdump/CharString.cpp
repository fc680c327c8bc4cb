/*
 * Implements a string whose copies share one reference-counted heap buffer until one of them is
 * changed. Copying only adds a reference; set, append and makeUnique go on to a buffer of their
 * own when the current one is shared, so the other holders keep their text. A null buffer stands
 * for no text and counts as length 0. Buffer sizes include the terminating zero, while lengths do
 * not.
 */
#include "tools/descdump/CharString.h"

#include "framework/plugin/Allocation.h"
#include "framework/plugin/Table.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace QUtils {

// The count starts at 1 for the creator, which therefore must not call addRef. Null data makes the
// first realloc a plain allocation.
CharStringBuf::CharStringBuf(size_t size) : data(nullptr), refCount(1) { resize(size); }

char* CharStringBuf::resize(size_t size) {
    if (size == 0) {
        std::free(data);
        data = nullptr;
        return nullptr;
    }
    void* grown = std::realloc(data, size);
    // A failed realloc leaves the old block valid, so data is not touched before the throw.
    if (!grown)
        throwAllocationFailure(size);
    data = static_cast<char*>(grown);
    return data;
}

CharStringBuf::~CharStringBuf() {
    std::free(data);
    data = nullptr;
    refCount = 0;
}

// Deletes the object with its last reference, so it must come from new and the caller must not use
// it afterwards.
void CharStringBuf::release() {
    if (--refCount == 0)
        delete this;
}

CharString::CharString(const char* text) : buf(nullptr) { set(text); }

CharString::CharString(const CharString& other) : buf(other.buf) {
    if (buf)
        buf->addRef();
}

CharString& CharString::operator=(const CharString& other) {
    // Take the new reference first: other may share this string's buffer (or be this string).
    CharStringBuf* shared = other.buf;
    if (shared)
        shared->addRef();
    releaseBuffer();
    buf = shared;
    return *this;
}

void CharString::releaseBuffer() {
    if (buf)
        buf->release();
    buf = nullptr;
}

size_t CharString::length() const {
    const char* text = ptr();
    return text ? std::strlen(text) : 0;
}

// The position of the terminator counts as inside. std::less_equal orders unrelated pointers too,
// which the built-in comparison does not guarantee.
bool CharString::holdsCharacter(const char* p) const {
    const char* text = ptr();
    if (!text)
        return false;
    std::less_equal<const char*> notAfter;
    return notAfter(text, p) && notAfter(p, text + std::strlen(text));
}

// Leaves buf unshared with room for size bytes. keepText matters only when the buffer is shared,
// as realloc keeps the text of a sole owner; size must then cover the old text and its terminator.
void CharString::ownBuffer(size_t size, bool keepText) {
    if (!buf) {
        buf = new CharStringBuf(size);
    } else if (buf->refCount <= 1) {
        buf->resize(size);
    } else {
        CharStringBuf* own = new CharStringBuf(size);
        if (keepText && buf->data)
            std::memcpy(own->data, buf->data, std::strlen(buf->data) + 1);
        buf->release();
        buf = own;
    }
}

char* CharString::allocBuffer(size_t length) {
    ownBuffer(length + 1, false);
    return buf->data;
}

void CharString::set(const char* text) {
    if (!text) {
        releaseBuffer();
        return;
    }
    size_t length = std::strlen(text);
    if (holdsCharacter(text) && buf->refCount <= 1) {
        // A tail of the own text: resizing first could move or free what is being copied.
        std::memmove(buf->data, text, length + 1);
        // Shrinks only after the move: for the tail "def" of "abcdef", 4 bytes go to the front and
        // the block is cut to 4.
        buf->resize(length + 1);
        return;
    }
    // A shared buffer stays alive through its other owners while its text is copied.
    std::memcpy(allocBuffer(length), text, length + 1);
}

int CharString::append(const char* text) {
    if (!text)
        return 0;
    if (!ptr()) {
        set(text);
        return 1;
    }
    size_t oldLength = std::strlen(buf->data);
    size_t addLength = std::strlen(text);
    // Appending (part of) the own text: find it again after the buffer has moved.
    ptrdiff_t ownOffset = holdsCharacter(text) ? text - buf->data : -1;
    ownBuffer(oldLength + addLength + 1, true);
    if (ownOffset >= 0)
        text = buf->data + ownOffset;
    // Copies without the terminator, since for own text this write replaces the old one: "abc"
    // with its own tail "bc" has offset 1, needs 6 bytes and becomes "abcbc".
    std::memcpy(buf->data + oldLength, text, addLength);
    buf->data[oldLength + addLength] = '\0';
    return 1;
}

void CharString::makeUnique() {
    if (!buf || buf->refCount <= 1)
        return;
    size_t length = this->length();
    CharStringBuf* own = new CharStringBuf(length + 2);
    if (buf->data)
        std::memcpy(own->data, buf->data, length + 1);
    else
        own->data[0] = '\0';
    buf->release();
    buf = own;
}

void freeStringTable(Table<CharString>& strings) {
    // Destroys each string by hand so that it drops its buffer reference before the table's
    // storage is freed.
    for (int i = 0; i < strings.count(); ++i)
        strings[i].~CharString();
    strings.freeMem();
}

}  // namespace QUtils
