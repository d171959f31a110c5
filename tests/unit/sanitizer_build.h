// Whether this test program runs under AddressSanitizer (preset linux-asan).
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HSCORE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(HSCORE_ADDRESS_SANITIZER)
#define HSCORE_ADDRESS_SANITIZER 1
#endif

namespace hs::test {

// AddressSanitizer ends the process on an allocation larger than memory
// instead of throwing std::bad_alloc, so tests of that failure skip it.
constexpr bool kUnderAddressSanitizer =
#ifdef HSCORE_ADDRESS_SANITIZER
    true;
#else
    false;
#endif

}  // namespace hs::test
