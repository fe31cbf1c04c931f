// Sixteen bytes handled as one value, for the searches that test sixteen places side by side: a
// GCC and Clang vector type, lowered to what the processor has, with the three operations the
// searches need besides the vector's own comparisons and logic.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int vector_width = 16;
using ByteVector = uint8_t __attribute__((vector_size(vector_width)));

// A vector of sixteen copies of `b`.
inline ByteVector repeated_byte(uint8_t b) {
    ByteVector v;
    for (int k = 0; k < vector_width; ++k)
        v[k] = b;
    return v;
}

// Sixteen bytes from `at`.
inline ByteVector load_bytes(const uint8_t* at) {
    ByteVector v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// True when no byte of the vector `v` is set (a comparison's result, whose lanes are wider
// types of the same size, as well as bytes).
template <class Vector>
bool all_clear(const Vector& v) {
    static_assert(sizeof v == 2 * sizeof(uint64_t));
    uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}
