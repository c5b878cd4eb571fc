#pragma once
// QV_UNDER_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer, whose
// allocator aborts on impossible sizes instead of failing them: GCC and clang
// tell it in different ways.
#if defined(__SANITIZE_ADDRESS__)
#define QV_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QV_UNDER_ADDRESS_SANITIZER
#define QV_UNDER_ADDRESS_SANITIZER 0
#endif
