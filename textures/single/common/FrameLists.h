// Reading list parameters that a texture does not bind: at frame begin, by name, at the frame's
// time. A missing parameter, or one that holds a single value, counts as an empty list.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "qutils/Parameters.h"

inline QUtils::QuilPluginParameter* findListParam(QUtils::QuilPluginInterface& plugin, const char* name) {
    QUtils::QuilParameterList* list = plugin.getParameterList();
    return list ? list->getParam(name) : nullptr;
}

inline int listCount(QUtils::QuilPluginParameter* param, double time) {
    if (!param) return 0;
    const int n = param->getCount(time);
    return n > 0 ? n : 0;
}

// The frame time of the renderer's frame data (0 without a renderer).
double frameTimeOf(QUtils::QuilRenderer* renderer);
