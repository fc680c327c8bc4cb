// The five rows of the rock textures (the one-texture rock and the XSI rock), after their
// mapped-texture rows.
#pragma once

#include "qutils/Parameters.h"

void addRockRows(QUtils::QuilParameterListDesc& params);
