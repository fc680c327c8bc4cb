// Process-wide debug output sink (the debugger output of the original platform).
// Text goes to stderr unless a test installs a capture; never to standard output.
#pragma once

#include <string>

namespace QUtils {
namespace os {

void debugOutput(const char* text);

// Tests capture the sink: every later debugOutput call appends to the returned text until
// the capture is stopped.
void startDebugCapture();
std::string stopDebugCapture();

}  // namespace os
}  // namespace QUtils
