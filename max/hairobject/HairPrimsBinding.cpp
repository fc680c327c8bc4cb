/*
 * Loads the hair-primitives library on demand and forwards calls to it. Each forwarder asks
 * boundEntry for its entry point, which binds first if needed, and then casts and calls it. The
 * binding is all or nothing and shared by every caller under the library lock.
 */
#include "max/hairobject/HairPrimsBinding.h"

#include "platform/maxsdk/MaxCore.h"
#include "platform/maxsdk/WinStandIn.h"

#include <cstring>

using QUtils::os::CriticalSection;
using QUtils::os::SectionGuard;

namespace {

// Looked up in this order; all must be present.
const char* const entryNames[] = {
    "createHairVoxelPrimitive",
    "createHairVoxelPrimitives",
    "createHairStaticRenderInstance",
    "importDRA",
    "setDRA",
    "createHairStaticRenderInstanceByID",
    "createHairMovingRenderInstanceByID",
    "releaseDRA",
};
constexpr int entryCount = sizeof(entryNames) / sizeof(entryNames[0]);
// Positions in entryNames, to be changed together with it: entryNames[4] is "setDRA".
constexpr int setDRAEntry = 4;
constexpr int staticInstanceEntry = 5;
constexpr int movingInstanceEntry = 6;

// Both flags false means not tried yet; they are never both true.
struct Binding {
    bool loaded = false;
    bool failed = false;
    HMODULE module = nullptr;
    void* entries[entryCount] = {};
};
Binding binding;

// The entry point, binding first; null when the library cannot be bound.
void* boundEntry(int index) {
    // The lock covers the lookup, not the call made through the pointer, so the library must stay
    // bound until that call is over.
    SectionGuard guard(libraryLock());
    return bindHairPrims() ? binding.entries[index] : nullptr;
}

}  // namespace

CriticalSection& libraryLock() {
    // Built on first use, so it is ready whichever file asks first.
    static CriticalSection lock(2000);
    return lock;
}

bool bindHairPrims() {
    SectionGuard guard(libraryLock());
    if (binding.loaded)
        return true;
    if (binding.failed)
        return false;
    HMODULE module = LoadLibraryA("HairQuPrims2012.dll");
    if (!module) {
        binding.failed = true;
        return false;
    }
    DebugPrint("HairQuPrims2012.dll\n");
    // Collected aside, so that the shared binding changes only once all entry points are found.
    void* entries[entryCount];
    for (int i = 0; i < entryCount; ++i) {
        entries[i] = GetProcAddress(module, entryNames[i]);
        if (!entries[i]) {
            // An incomplete library is of no use: let it go, and do not try again.
            FreeLibrary(module);
            binding.failed = true;
            return false;
        }
    }
    std::memcpy(binding.entries, entries, sizeof(entries));
    binding.module = module;
    binding.loaded = true;
    DebugPrint("HairQuPrims.dll - OK\n");
    return true;
}

void unbindHairPrims() {
    SectionGuard guard(libraryLock());
    if (!binding.loaded)
        return;
    FreeLibrary(binding.module);
    // Clears the stale entry points along with the flag, which lets the next use load the library
    // anew.
    binding = Binding();
}

int setDRA(const char* path) {
    SetDRAProc entry = reinterpret_cast<SetDRAProc>(boundEntry(setDRAEntry));
    return entry ? entry(path) : 0;
}

QUtils::QuRenderInstance* createHairStaticRenderInstanceByID(int hairIndex, bool* perHair, int materialOverride) {
    auto entry = reinterpret_cast<CreateRenderInstanceProc>(boundEntry(staticInstanceEntry));
    return entry ? entry(hairIndex, perHair, materialOverride) : nullptr;
}

QUtils::QuRenderInstance* createHairMovingRenderInstanceByID(int hairIndex, bool* perHair, int materialOverride) {
    auto entry = reinterpret_cast<CreateRenderInstanceProc>(boundEntry(movingInstanceEntry));
    return entry ? entry(hairIndex, perHair, materialOverride) : nullptr;
}
