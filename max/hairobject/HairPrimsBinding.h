// Run-time binding of the hair-primitives library, which creates the hair render instances
// from the exported hair data. It is loaded by name on first use and unloaded after a render.
#pragma once

#include "platform/os/CriticalSection.h"

namespace QUtils {
class QuRenderInstance;
}

// The entry points that are called (the library must export five more, see the source).
typedef int (*SetDRAProc)(const char* path);
typedef QUtils::QuRenderInstance* (*CreateRenderInstanceProc)(int hairIndex, bool* perHair, int materialOverride);

// Guards the state that the whole library shares: the binding, the hair data path and the
// exported-this-frame flag. Recursive: the export binds while it holds it.
QUtils::os::CriticalSection& libraryLock();

// True when the library is loaded and all eight entry points are known. A failed load or
// lookup fails for good.
bool bindHairPrims();
// Unloads a loaded library; the next use binds again. Keeps a failure.
void unbindHairPrims();

// Forwarders: bind first; 0 (null) without calling anything when that fails.
int setDRA(const char* path);
QUtils::QuRenderInstance* createHairStaticRenderInstanceByID(int hairIndex, bool* perHair, int materialOverride);
QUtils::QuRenderInstance* createHairMovingRenderInstanceByID(int hairIndex, bool* perHair, int materialOverride);
