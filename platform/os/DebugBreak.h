// Break into the debugger, when one is attached; otherwise note the request on the debug output.
#pragma once

namespace QUtils {
namespace os {

// Non-zero TracerPid in /proc/self/status.
bool isDebuggerAttached();
// The TracerPid value in the text of a /proc/<pid>/status file; 0 when absent.
int tracerPidFromStatus(const char* statusText);

// Traps into an attached debugger; without one writes "[debugBreak] Break requested; no
// debugger attached.\n" to the debug output and returns.
void debugBreak();

}  // namespace os
}  // namespace QUtils
