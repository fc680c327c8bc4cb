// Text input shared by the lens-file readers: lines of bounded length, and numbers read in the
// "C" conventions whatever the process locale (the process locale is never switched, so
// readers on several threads do not disturb each other or the host).
#pragma once

#include <cstdio>

#include "framework/plugin/Table.h"

namespace QUtils {
namespace lens {

constexpr int maxLineLength = 1023;

// White space and digits as the "C" locale classifies them, whatever the process locale.
inline bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isCDigit(char c) { return c >= '0' && c <= '9'; }

class LineReader {
public:
    explicit LineReader(std::FILE* file) : file(file) { line[0] = 0; }

    enum Result { Line, End, TooLong };
    // Reads the next line without its line feed. TooLong: the line has more than
    // maxLineLength characters (it is not split; the reader fails it).
    Result next();
    const char* text() const { return line; }
    // Drops trailing carriage returns and line feeds.
    void trimLineEnd();

private:
    std::FILE* file;
    int length = 0;
    char line[maxLineLength + 1];
};

// Reads a number as the C library's "%lf" does, from the start of text (leading white space
// skipped, whatever follows the number ignored), in the "C" conventions. False when nothing
// reads, or when the number is not finite (NaN, infinity, or an overflowing exponent).
bool scanFiniteDouble(const char* text, double& value);

// Reads text that is exactly an optional sign, decimal digits, and optionally "." and more
// digits ("1.", ".5"; a lone sign reads 0). False for empty text, anything else in it, or a
// value that overflows to infinity.
bool parseStrictDecimal(const char* text, double& value);

// Truncates a finite double to an integer, refusing values whose truncation lies outside
// (INT_MIN, INT_MAX]: the conversion is undefined outside int, and INT_MIN is kept free as a
// marker that no read index can equal.
bool truncateToInt(double value, int& result);

// Room for one more element at the end of a table that a file fills one element at a time:
// the capacity doubles, where growth by the table's step would copy quadratically.
template <class T>
T* appendGrowing(Table<T>& table) {
    if (table.count() == table.capacity())
        table.reserve(table.capacity() < table.growthStep() ? table.growthStep() : 2 * table.capacity());
    return table.append();
}

}  // namespace lens
}  // namespace QUtils
