/*
 * Declares the descriptor that publishes the curve texture's parameters and creates it.
 */
#pragma once

#include "maxcompat/library/MaxPluginDesc.h"

QUIL_MAX_DESCRIPTOR(TexBezierCurveDesc, QUtils::QuilParameterListDesc);
