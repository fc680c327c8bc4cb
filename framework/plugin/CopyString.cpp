/*
 * Copies up to the terminator or the size limit: with size 4, "hello" becomes "hel" and 4 is
 * returned.
 */
#include "framework/plugin/CopyString.h"

namespace QUtils {

int copyString(char* destination, const char* text, int size) {
    if (size <= 0 || !destination) return 0;
    int n = 0;
    if (text)
        while (n < size - 1 && text[n] != '\0') {
            destination[n] = text[n];
            ++n;
        }
    destination[n] = '\0';
    return n + 1;
}

}  // namespace QUtils
