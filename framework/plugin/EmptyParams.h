// The parameter description of a plug-in without parameters: a descriptor built on it registers
// none, and descdump lists the plug-in's name alone.
#pragma once

#include "qutils/Parameters.h"

class EmptyParams : public QUtils::QuilParameterListDesc {
public:
    EmptyParams() = default;
};
