// The library's string table and the module instance that the entry point stores.
#pragma once

#include "platform/maxsdk/WinStandIn.h"

enum HairStringId : unsigned {
    IDS_CLASS_NAME = 101,
    IDS_LIB_DESCRIPTION = 102,
    IDS_NO_HAIR_FP_INTERFACE = 103,
    IDS_ERROR_CAPTION = 104,
    IDS_EXCEPTION_CAPTION = 105,
    IDS_DRA_EXPORT_FAILED = 106,
    IDS_DRA_EXPORT_EXCEPTION = 107,
    IDS_MOVING_INSTANCE_EXCEPTION = 108,
    IDS_STATIC_INSTANCE_EXCEPTION = 109,
};

extern const StringResource hairStrings[];
extern const std::size_t hairStringCount;

void setModuleInstance(HINSTANCE instance);
HINSTANCE moduleInstance();

// The text in the next of four 1024-byte buffers, taken in turn, so the last four results
// stay valid; null before the module is attached and for an unknown ID.
const char* loadResourceString(unsigned id);

// A plain OK box over the package's main window with two texts of the table.
void showMessageBox(unsigned textId, unsigned captionId);
