// The DarkTree engine's set-up, once per process: initialise the engine, add the component
// libraries of the folder DTE_Components beside this library and rebuild the registry.
#pragma once

#include <string>

namespace QUtils {

class ProgressCallback;

// 1 when the engine is ready. Failures before the rebuild are reported (debug output and a
// warning to log, when there is one) and leave the engine to be tried again by the next call;
// the call that ran the rebuild returns its outcome (0 when it threw), and every later call 1
// without calling the engine again, so components are never added twice.
int initDarkTreeEngine(ProgressCallback* log);

// The component folder: the folder of the library file that holds address, with
// "/DTE_Components" appended; empty when the library's path cannot be found.
std::string componentFolderOf(const void* address);
// The same for a library path: "/DTE_Components" for a library at the root, "./DTE_Components"
// for a bare file name, empty for an empty path.
std::string componentFolderOfLibrary(const std::string& libraryPath);

}  // namespace QUtils
