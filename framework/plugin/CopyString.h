// Bounded copy of a C text into a fixed buffer.
#pragma once

namespace QUtils {

// Copies at most size - 1 characters of text and a terminating zero into destination. Returns
// the bytes written including the zero; 0 (nothing written) when size is 0 or below. A null
// text is copied as the empty text.
int copyString(char* destination, const char* text, int size);

}  // namespace QUtils
