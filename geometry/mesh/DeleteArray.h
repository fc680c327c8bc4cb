// Frees an array its owner made with new[] and forgets it, so a second free (or a later size
// query) sees no array.
#pragma once

namespace QUtils {

template <class T>
inline void deleteArray(T*& array) {
    delete[] array;
    array = nullptr;
}

}  // namespace QUtils
