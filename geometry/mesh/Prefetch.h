// Asking for memory ahead of its use.
#pragma once

namespace QUtils {

// Starts loading the cache line at p. Unlike __builtin_prefetch it survives in a loop that
// does nothing else: the compiler drops such a loop as having no effect.
inline void prefetchLine(const void* p) { asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p))); }

}  // namespace QUtils
