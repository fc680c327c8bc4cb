// The "channels" list of a material: the render channels its results go to, turned into the
// channel indices the core's output-channel table gave them.
#pragma once

#include "framework/plugin/Table.h"

namespace QUtils {

class QuilPluginParameter;

// Empties indices, then appends the channel index of each plug-in of list (at time 0) that
// answers the render-channel interface; other entries and a null list add nothing.
void collectChannelIndices(QuilPluginParameter* list, Table<int>& indices);

}  // namespace QUtils
