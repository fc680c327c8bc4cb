// A primitive without bounds (an infinite plane): the core keeps it outside its bounding-volume
// hierarchy and tests every ray against it over the ray's searched interval
// (SceneCollector::addInfinitePrimitive). Its generator fills the intersection record of its hits.
#pragma once

#include "qutils/DynamicPrimitive.h"

namespace QUtils {

class InfinitePrimitive : public GenericPrimitive {
protected:
    ~InfinitePrimitive() {}
};

}  // namespace QUtils
