/*
 * One template does the reading for all four element types; the public functions only pick the
 * pair of getters, whole list and single element, that fit theirs.
 */
#include "geometry/hair/ListReaders.h"

#include "geometry/mesh/SharedArrays.h"

namespace QUtils {

namespace {

template <class T, class WholeList, class Element>
void readArray(RefArray<T>& array, QuilPluginParameter* param, double time, WholeList wholeList, Element element) {
    if (!param) {
        array.release();
        return;
    }
    array = (param->*wholeList)(time);
    // Null data counts as no shared list, so an empty list that comes back without data also takes
    // the copying path.
    if (array.data) return;
    const int n = param->getCount(time);
    allocateRefArray(array, n);
    // The bound is the handle's own count rather than n, so the loop writes only as many elements
    // as the array says it holds.
    for (int i = 0; i < array.count; ++i) array.data[i] = (param->*element)(i, time);
}

}  // namespace

void readIntArrayParam(RefArray<int>& array, QuilPluginParameter* param, double time) {
    readArray(array, param, time, &QuilPluginParameter::getIntList, &QuilPluginParameter::getInt);
}

void readFloatArrayParam(RefArray<float>& array, QuilPluginParameter* param, double time) {
    readArray(array, param, time, &QuilPluginParameter::getFloatList, &QuilPluginParameter::getFloat);
}

void readVectorArrayParam(RefArray<Vector>& array, QuilPluginParameter* param, double time) {
    readArray(array, param, time, &QuilPluginParameter::getVectorList, &QuilPluginParameter::getVector);
}

void readColorArrayParam(RefArray<Color>& array, QuilPluginParameter* param, double time) {
    readArray(array, param, time, &QuilPluginParameter::getColorList, &QuilPluginParameter::getColor);
}

}  // namespace QUtils
