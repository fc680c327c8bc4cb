/*
 * Names the library of texture fixtures, which only tests load.
 */
#include "framework/plugin/PluginDesc.h"

QUIL_LIBRARY("TexFixtures", "Texture framework fixtures (tests only)")
