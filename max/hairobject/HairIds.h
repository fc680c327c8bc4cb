// Identifiers of the hair object plug-in and of the package's hair feature it works with.
#pragma once

#include "platform/maxsdk/MaxTypes.h"

constexpr Class_ID HAIR_QU_OBJECT_CLASS_ID(0x5D9D41E5, 0x6FA326D7);
// The number under which the renderer's plug-in asks an object for its render object.
constexpr ULONG QU_RENDER_OBJECT_INTERFACE = 0x20122002;

// The package's hair feature.
constexpr Class_ID HAIR_SETTINGS_CLASS_ID(0x3AE606B9, 0x141D4589);
constexpr Class_ID HAIR_OBJECT_CLASS_ID(0x3B206C9C, 0x6EDF4FA0);
constexpr Class_ID HAIR_MODIFIER_CLASS_ID(0x08D69A9A, 0x1C3BCF66);
constexpr Interface_ID HAIR_FP_INTERFACE(0x4AA37035, 0x0F3A686D);

// The renderer interface that the renderer's plug-in answers.
constexpr Interface_ID QU_RENDERER_INTERFACE(0x08C17F84, 0x1747358C);
