#pragma once

// How much slower code runs in this build than in a plain one. A bound on time that a
// test sets for a plain build is scaled by it, so that the sanitizers, which slow
// every step several times over, do not fail a test that catches a fault of seconds.

#include <chrono>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELK_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELK_SANITIZED_BUILD 1
#endif
#endif

#ifdef ZELK_SANITIZED_BUILD
inline constexpr int Slowdown = 5;
#else
inline constexpr int Slowdown = 1;
#endif

template <typename Rep, typename Period>
constexpr auto Scaled(std::chrono::duration<Rep, Period> bound) {
    return bound * Slowdown;
}
