// Plug-in creation for the fog library's descriptors: a failed allocation (the heap-reporting
// allocator throws its text) gives no plug-in instead of an exception through the host.
#pragma once

#include <new>

#include "framework/plugin/QuilPlugin.h"

namespace fog {

template <class PluginClass>
Plugin* newPluginOrNull(QUtils::QuilPluginDesc* desc) {
    try {
        return new PluginClass(desc);
    } catch (const char*) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace fog
