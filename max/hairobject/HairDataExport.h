// The hair data export: once per frame the package's hair feature writes all hair data of the
// scene to quilhair.dra through its published interface, and the hair-primitives library is
// told where that file is.
#pragma once

#include "platform/maxsdk/MaxTypes.h"

class ReferenceTarget;

// The directory ID of the package folder that holds the hair data file.
constexpr int HAIR_DATA_DIRECTORY = 29;

// "<directory 29>\quilhair.dra", fixed at its first computation; its folders are created
// at every call. Null while the path cannot be made (no directory, or one too long for the
// 260-character path).
const char* getDRAPath();

// 1 when every folder level of the text exists or was created, top level first, else 0.
// The text before the first separator (a drive, or the root) is never tested; '\' and '/'
// both separate.
int createFolderTree(const char* folder);

// Has the hair feature write the file; false (after a message box) when it cannot.
bool ExportDRA(const char* path, TimeValue t, int setting);

// The first entry of the package's object list that is the hair settings object, or null.
ReferenceTarget* findHairSettings();

// The export of a hair object's frame begin: nothing when this frame exported already
// (answers false), else the export (answers true). The flag is tested and set under the
// library lock.
bool exportHairDataOnce(TimeValue t);
// Frame end: the next frame exports again.
void clearHairDataExported();
