// A second reference to a cached string whose text a settings plug-in hands to the core: it
// keeps the text valid until the next sequence set-up, whatever re-caching does to the cache.
#pragma once

#include "framework/plugin/RenderSettings.h"
#include "tools/descdump/CharString.h"

namespace QUtils {

class HeldText {
public:
    // Releases the previous reference, takes one to the cached string; its text or null.
    const char* renew(const CharString& cached) {
        held = cached;
        return textOrNull(held);
    }

private:
    CharString held;
};

}  // namespace QUtils
