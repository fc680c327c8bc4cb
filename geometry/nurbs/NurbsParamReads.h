// Small parameter reads shared by the NURBS records and plug-ins.
#pragma once

#include "qutils/Parameters.h"
#include "qutils/QuilRenderer.h"

namespace nurbs {

inline double frameTimeOf(QUtils::QuilRenderer* renderer) {
    return renderer && renderer->getFrameData() ? renderer->getFrameData()->frameTime : 0.0;
}

// The number of elements a reader walks: a list's count; none for a value that is not a list.
inline int listCount(QUtils::QuilPluginParameter* param, double time) {
    const int count = param->getCount(time);
    return count > 0 ? count : 0;
}

}  // namespace nurbs
