#pragma once

#include <emmintrin.h>

// Four 32-bit float lanes in one SSE register, 16-byte aligned. The oversampled signal path keeps left and
// right of two quantities (or two frames of a stereo pair) in one vector and works on all four at once.
// It is the compiler's plain vector type, so it converts to and from __m128 for the SSE intrinsics and
// can be a template argument (containers, rings); + - * / (also with a float) and lane subscripts v[k]
// work on it directly.
typedef float AM_Vec4 __attribute__((vector_size(16)));

// The four-lane operations the signal path is written with. [any thread] All are branch-free.
namespace AM_vec4 {

inline AM_Vec4 add(AM_Vec4 a, AM_Vec4 b) {
    return _mm_add_ps(a, b);
}
inline AM_Vec4 sub(AM_Vec4 a, AM_Vec4 b) {
    return _mm_sub_ps(a, b);
}
inline AM_Vec4 mul(AM_Vec4 a, AM_Vec4 b) {
    return _mm_mul_ps(a, b);
}
inline AM_Vec4 div(AM_Vec4 a, AM_Vec4 b) {
    return _mm_div_ps(a, b);
}
inline void mulInPlace(AM_Vec4& a, AM_Vec4 b) {
    a = _mm_mul_ps(a, b);
}
inline void addInPlace(AM_Vec4& a, AM_Vec4 b) {
    a = _mm_add_ps(a, b);
}

// Clears the sign bit of every lane.
inline AM_Vec4 abs(AM_Vec4 a) {
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), a);
}
inline AM_Vec4 min(AM_Vec4 a, AM_Vec4 b) {
    return _mm_min_ps(a, b);
}
inline AM_Vec4 max(AM_Vec4 a, AM_Vec4 b) {
    return _mm_max_ps(a, b);
}

// Per lane x > lo ? min(x, hi) : lo, the same rule as the scalar AM_math::clamp (a NaN lane gives lo).
inline AM_Vec4 clamp(AM_Vec4 x, AM_Vec4 lo, AM_Vec4 hi) {
    const AM_Vec4 above = _mm_cmpgt_ps(x, lo);
    return _mm_or_ps(_mm_and_ps(above, _mm_min_ps(x, hi)), _mm_andnot_ps(above, lo));
}

inline AM_Vec4 sqrt(AM_Vec4 a) {
    return _mm_sqrt_ps(a);
}

// The scalar in all four lanes.
inline AM_Vec4 splat(float x) {
    return _mm_set1_ps(x);
}

// Lane k of v in all four lanes.
template <int k> AM_Vec4 broadcast(AM_Vec4 v) {
    static_assert(k >= 0 && k < 4);
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k));
}

// {a, b, c, d} in lanes 0 to 3.
inline AM_Vec4 pack(float a, float b, float c, float d) {
    return _mm_setr_ps(a, b, c, d);
}

// {v2, v3, v0, v1}: exchanges the two halves (the two frames of a packed stereo pair).
inline AM_Vec4 swapHalves(AM_Vec4 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2));
}

} // namespace AM_vec4
