/*
 * Runs the scene-wide hair export at most once successfully per frame. exportHairDataOnce drives
 * it: it gets the file path, passes it to the hair-primitives library and then invokes the
 * package's published export function with the setting found in the scene. The path and the
 * exported flag are shared by all hair objects and guarded by the library lock, which is taken
 * again inside and so must be recursive.
 */
#include "max/hairobject/HairDataExport.h"

#include "max/hairobject/HairIds.h"
#include "max/hairobject/HairPrimsBinding.h"
#include "max/hairobject/ResourceStrings.h"
#include "platform/maxsdk/MaxCore.h"
#include "platform/maxsdk/WinStandIn.h"

#include <cstdio>
#include <cstring>

using QUtils::os::SectionGuard;

namespace {

// An empty text means not computed yet.
char draPath[MAX_PATH];
bool exportedThisFrame = false;

constexpr FunctionID exportFunction = 15;
constexpr int defaultExportSetting = 5;
constexpr int exportSettingParameter = 13;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Frees the result value on every way out of the export.
struct ResultRelease {
    FPValue& value;
    ~ResultRelease() { value.Free(); }
};

// Without a settings object, or without its first parameter block, the default applies.
int exportSetting() {
    ReferenceTarget* settings = findHairSettings();
    IParamBlock2* block = settings ? settings->GetParamBlock(0) : nullptr;
    return block ? block->GetInt(exportSettingParameter, 0) : defaultExportSetting;
}

}  // namespace

const char* getDRAPath() {
    SectionGuard guard(libraryLock());
    if (!draPath[0]) {
        const char* directory = GetCOREInterface()->GetDir(HAIR_DATA_DIRECTORY);
        if (!directory)
            return nullptr;
        const int length = std::snprintf(draPath, sizeof(draPath), "%s\\quilhair.dra", directory);
        // snprintf answers the length the full text needs, so 260 or more means it was cut.
        // Emptying the buffer makes the next call try again.
        if (length < 0 || std::size_t(length) >= sizeof(draPath)) {
            draPath[0] = 0;
            return nullptr;
        }
    }
    char drive[3];
    char folder[MAX_PATH];
    char joined[MAX_PATH];
    // The joined folder keeps its trailing separator, which createFolderTree needs to create the
    // last level too.
    if (_splitpath_s(draPath, drive, sizeof(drive), folder, sizeof(folder), nullptr, 0, nullptr, 0) == 0 &&
        _makepath_s(joined, sizeof(joined), drive, folder, nullptr, nullptr) == 0)
        createFolderTree(joined);
    return draPath;
}

int createFolderTree(const char* folder) {
    if (!folder)
        return 0;
    const std::size_t length = std::strlen(folder);
    if (length >= MAX_PATH)
        return 0;
    std::size_t start = 0;
    while (start < length && !isSeparator(folder[start]))
        ++start;
    char prefix[MAX_PATH];
    // Creates each prefix that ends before a separator: "C:\a\b\" gives "C:\a", then "C:\a\b".
    // Text after the last separator is not created.
    for (std::size_t p = start + 1; p < length; ++p) {
        if (!isSeparator(folder[p]))
            continue;
        std::memcpy(prefix, folder, p);
        prefix[p] = 0;
        if (_access(prefix, 0) != 0 && !CreateDirectoryA(prefix, nullptr))
            return 0;
    }
    return 1;
}

bool ExportDRA(const char* path, TimeValue t, int setting) {
    DebugPrint("ExportDRA via FP \n");
    FPInterface* hair = GetCOREInterface(HAIR_FP_INTERFACE);
    if (!hair) {
        showMessageBox(IDS_NO_HAIR_FP_INTERFACE, IDS_ERROR_CAPTION);
        return false;
    }
    FPParams params;
    params.add(FPValue(FP_TYPE_STRING, path));
    params.add(FPValue(FP_TYPE_INT, t));
    params.add(FPValue(FP_TYPE_INT, setting));
    FPValue result;
    result.Init();
    ResultRelease release{result};
    try {
        if (hair->Invoke(exportFunction, t, result, &params) == 1)
            return true;
        showMessageBox(IDS_DRA_EXPORT_FAILED, IDS_ERROR_CAPTION);
    } catch (...) {
        showMessageBox(IDS_DRA_EXPORT_EXCEPTION, IDS_EXCEPTION_CAPTION);
    }
    return false;
}

ReferenceTarget* findHairSettings() {
    Interface* core = GetCOREInterface();
    const int count = core->GetSceneObjectCount();
    for (int i = 0; i < count; ++i) {
        ReferenceTarget* entry = core->GetSceneObject(i);
        if (entry && entry->ClassID() == HAIR_SETTINGS_CLASS_ID)
            return entry;
    }
    return nullptr;
}

bool exportHairDataOnce(TimeValue t) {
    SectionGuard guard(libraryLock());
    // Test and set happen under one hold of the lock, so a second hair object waiting here finds
    // the flag set.
    if (exportedThisFrame)
        return false;
    const char* path = getDRAPath();
    if (!path) {
        showMessageBox(IDS_DRA_EXPORT_FAILED, IDS_ERROR_CAPTION);
        return true;
    }
    setDRA(path);
    // A failed export leaves the flag clear, so the next hair object of the frame tries again.
    if (ExportDRA(path, t, exportSetting()))
        exportedThisFrame = true;
    return true;
}

void clearHairDataExported() {
    SectionGuard guard(libraryLock());
    exportedThisFrame = false;
}
