#pragma once

// Whether this test program runs under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// How often the resource tests open and close an editor in a real window. Under AddressSanitizer at -O0
// one opening costs about a second; ten are enough for it to see anything of the last opening used again,
// and the release stage counts descriptors and windows over the full hundred.
inline constexpr int kRepeatedEditorOpenings = kUnderAddressSanitizer ? 10 : 100;
