// Plug-ins that the core itself provides (not loaded from a library): the scene host finds
// them after the registered descriptors.
#pragma once

#include <cstdint>

#include "framework/plugin/QuilPlugin.h"

namespace QUtils {

// Null when the core has no plug-in of that name / ID.
QuilPluginDesc* findCorePluginDesc(const char* name);
QuilPluginDesc* findCorePluginDesc(uint64_t pluginID);

}  // namespace QUtils
