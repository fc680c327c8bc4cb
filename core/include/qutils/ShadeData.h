// QuilShadeData: the core's base of the objects that answer questions about a hit's surface
// (the shade data an intersection record points to). It adds nothing to PluginBase: a shade
// data says what it can do through the interfaces it answers.
#pragma once

#include "framework/plugin/PluginBase.h"

namespace QUtils {

class QuilShadeData : public PluginBase {};

}  // namespace QUtils
