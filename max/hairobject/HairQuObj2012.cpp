// The library the package loads: its four exports, its entry point and the render
// notification handler that lives as long as the library.
#include "max/hairobject/HairQuObjectDesc.h"
#include "max/hairobject/HairQuRenderNotify.h"
#include "max/hairobject/ResourceStrings.h"

#define HAIR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

BOOL DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH)
        setModuleInstance(instance);
    return TRUE;
}

ModuleRegistration registration(DllMain, hairStrings, hairStringCount);
HairQuRenderNotify renderNotify;

// SDK release 14000, interface 38, revision 0.
constexpr ULONG sdkVersion = 0x36B02600;

}  // namespace

HAIR_EXPORT const char* LibDescription() { return loadResourceString(IDS_LIB_DESCRIPTION); }

HAIR_EXPORT int LibNumberClasses() { return 1; }

HAIR_EXPORT ClassDesc* LibClassDesc(int index) { return index == 0 ? hairQuObjectDesc() : nullptr; }

HAIR_EXPORT ULONG LibVersion() { return sdkVersion; }
