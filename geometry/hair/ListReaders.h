// Readers of list parameters into shared arrays: the parameter's whole list at a time is shared
// when the core offers it, else its elements are copied one by one into a new array. A missing
// parameter (null) gives an empty handle; an empty list a handle with count 0.
#pragma once

#include "framework/plugin/RefArray.h"
#include "qutils/Parameters.h"

namespace QUtils {

void readIntArrayParam(RefArray<int>& array, QuilPluginParameter* param, double time);
void readFloatArrayParam(RefArray<float>& array, QuilPluginParameter* param, double time);
void readVectorArrayParam(RefArray<Vector>& array, QuilPluginParameter* param, double time);
void readColorArrayParam(RefArray<Color>& array, QuilPluginParameter* param, double time);

}  // namespace QUtils
