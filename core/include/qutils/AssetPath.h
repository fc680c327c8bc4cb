// Resolution of the file names that plug-ins read (profiles, images ...), before they open them.
#pragma once

#include "qutils/Api.h"

namespace QUtils {

class ProgressCallback;

// Resolves the file name in buffer (size bytes, terminated) in place. The stand-in core keeps a
// name that opens as it stands; otherwise it looks for the name, then for its last path
// component, in each folder of the environment variable QUIL_ASSET_PATH (folders separated by
// ':'), in order, and writes the first that opens into buffer when it fits (a candidate that
// does not fit is skipped, never cut). Returns 1 when buffer now names a file that opens, else
// 0 with buffer unchanged. Nothing is written to progress (may be null); the caller reports
// what it cannot open.
QUIL_API int checkAssetPath(char* buffer, int size, ProgressCallback* progress);

}  // namespace QUtils
