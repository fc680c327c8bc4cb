/*
 * Splits a file into bounded lines and converts text to checked numbers. LineReader keeps one
 * buffer, which trimLineEnd shortens in place and the following next call overwrites.
 * parseStrictDecimal checks only the spelling and leaves the conversion to scanFiniteDouble.
 */
#include "cameras/lens/LensText.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace QUtils {
namespace lens {

namespace {

// The "C" conventions, made once and never freed; null only when memory ran out.
locale_t cLocale() {
    // A failed creation is remembered too, so scanFiniteDouble would then refuse every number.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

LineReader::Result LineReader::next() {
    length = 0;
    line[0] = 0;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF)
            return length > 0 ? Line : End;
        if (c == '\n')
            return Line;
        // Tested only after the line feed check, so exactly 1023 characters followed by a line
        // feed still fit.
        if (length == maxLineLength)
            return TooLong;
        line[length++] = static_cast<char>(c);
        line[length] = 0;
    }
}

void LineReader::trimLineEnd() {
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'))
        line[--length] = 0;
}

bool scanFiniteDouble(const char* text, double& value) {
    const locale_t c = cLocale();
    if (!c)
        return false;
    char* end;
    const double read = strtod_l(text, &end, c);
    if (end == text || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

bool parseStrictDecimal(const char* text, double& value) {
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    bool anyDigit = false;
    for (; isCDigit(*p); ++p)
        anyDigit = true;
    if (*p == '.')
        for (++p; isCDigit(*p); ++p)
            anyDigit = true;
    // An exponent stops the scan, so "1e5" is refused.
    if (*p != 0 || *text == 0)
        return false;
    if (!anyDigit) {
        value = 0.0;  // a lone sign or point
        return true;
    }
    return scanFiniteDouble(text, value);
}

bool truncateToInt(double value, int& result) {
    const double whole = std::trunc(value);
    // Written as a negated range so that NaN fails too; 2147483647.9 truncates first and passes.
    if (!(whole > double(INT_MIN) && whole <= double(INT_MAX)))
        return false;
    result = static_cast<int>(whole);
    return true;
}

}  // namespace lens
}  // namespace QUtils
