// Plug-in texts (names, descriptions) may be null; listings and logs print them as empty.
#pragma once

inline const char* textOrEmpty(const char* text) { return text ? text : ""; }
