// The Windows calls of the package's plug-ins, over platform/os: library loading (with names
// that tests map to files), module entry points and string resources, message boxes and the
// C run-time's folder calls. Paths accept both '\' and '/' as separators.
#pragma once

#include "platform/maxsdk/MaxTypes.h"

#define MAX_PATH 260
#define MB_OK 0u
#define DLL_PROCESS_ATTACH 1u

typedef BOOL (*DllEntryPoint)(HINSTANCE instance, DWORD reason, void* reserved);

struct StringResource {
    unsigned id;
    const char* text;
};

// A module's entry point and string table, known to the loader while the module is loaded
// (a static object of the module). The loader calls the entry point when it attaches the
// module (MaxStandIn.h: attachModules), giving the registration's address as the instance.
class MAXSDK_API ModuleRegistration {
public:
    ModuleRegistration(DllEntryPoint entry, const StringResource* table, std::size_t count);
    ~ModuleRegistration();
    ModuleRegistration(const ModuleRegistration&) = delete;
    ModuleRegistration& operator=(const ModuleRegistration&) = delete;

    DllEntryPoint entryPoint;
    const StringResource* strings;
    std::size_t stringCount;
    bool attached = false;
};

// Copies the text (cut to size - 1 characters) and answers its length; 0 when the instance
// is unknown or has no such text.
MAXSDK_API int LoadStringA(HINSTANCE instance, unsigned id, char* buffer, int size);

// A name that MaxStandIn.h's mapLibrary mapped loads that file; others load as they stand.
MAXSDK_API HMODULE LoadLibraryA(const char* name);
MAXSDK_API void* GetProcAddress(HMODULE module, const char* name);
MAXSDK_API BOOL FreeLibrary(HMODULE module);

// Recorded (MaxStandIn.h: messageBoxes); answers 1 (OK).
MAXSDK_API int MessageBoxA(HWND owner, const char* text, const char* caption, unsigned type);

// 0 when the path exists (mode 0), -1 otherwise.
MAXSDK_API int _access(const char* path, int mode);
// Non-zero when the folder was created.
MAXSDK_API BOOL CreateDirectoryA(const char* path, void* security);

// The bounded forms of the run-time's path splitting and joining: 0 on success, non-zero
// (and empty outputs) when a part does not fit its buffer. Drive "X:", folder up to and with
// its last separator, file name, extension with its dot.
MAXSDK_API int _splitpath_s(const char* path, char* drive, std::size_t driveSize, char* dir,
                            std::size_t dirSize, char* name, std::size_t nameSize, char* ext,
                            std::size_t extSize);
MAXSDK_API int _makepath_s(char* path, std::size_t size, const char* drive, const char* dir,
                           const char* name, const char* ext);
