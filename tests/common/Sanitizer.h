#pragma once
// BMPUTIL_ASAN is defined when the tests are built with AddressSanitizer (clang or GCC), whose shadow memory
// makes address-space and memory caps meaningless.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BMPUTIL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(BMPUTIL_ASAN)
#define BMPUTIL_ASAN 1
#endif
