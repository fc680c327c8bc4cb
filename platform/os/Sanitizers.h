// Which sanitizer a translation unit is built with, for g++ (which defines __SANITIZE_ADDRESS__
// and __SANITIZE_THREAD__) and clang (which answers __has_feature; clang 14 defines neither):
// QUIL_ADDRESS_SANITIZER, QUIL_THREAD_SANITIZER, and QUIL_SANITIZED for either.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUIL_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define QUIL_THREAD_SANITIZER 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(QUIL_ADDRESS_SANITIZER)
#define QUIL_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer) && !defined(QUIL_THREAD_SANITIZER)
#define QUIL_THREAD_SANITIZER 1
#endif
#endif

#if defined(QUIL_ADDRESS_SANITIZER) || defined(QUIL_THREAD_SANITIZER)
#define QUIL_SANITIZED 1
#endif
