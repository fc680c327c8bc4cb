// Loading shared libraries at run time (LoadLibraryA, GetProcAddress, FreeLibrary of the
// original platform). Failures leave an error code (an errno value) and the loader's text
// for the calling thread.
#pragma once

#include <string>

namespace QUtils {
namespace os {

typedef void* LibraryHandle;

// Loads with every symbol bound now and none shared with later libraries; null on failure. A
// library file cut short (a loadable segment past its end) fails with ENOEXEC before the loader
// maps it.
LibraryHandle loadLibrary(const char* path);
// Address of an exported symbol; null when the library does not export it.
void* findSymbol(LibraryHandle library, const char* name);
// True when the library was unloaded.
bool unloadLibrary(LibraryHandle library);

// The last failure on this thread: the error code and the loader's description.
int lastLibraryError();
std::string lastLibraryErrorText();

}  // namespace os
}  // namespace QUtils
