#pragma once
// The step-by-step algorithms that define what IsPrime, SimpSqr, BubbleSort,
// InsertionSort and BinarySearch answer, written out literally (16-bit loop
// counters that overflow when they step past 32767, copies while shifting,
// every pass of the bubble sort). The library answers the same, faster; the
// tests compare against these and the benchmarks time them for the ratio.
#include "kestrix/Variant.h"
#include "platform/error.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace kestrix::reference {

// A 16-bit loop counter or index: Overflow outside -32768..32767.
inline int16_t I16(int64_t v) {
    if (v < -32768 || v > 32767) throw platform::RuntimeError(platform::err::Overflow);
    return static_cast<int16_t>(v);
}

// Every candidate divisor from 2 to Number - 1 (answers False below 2, as
// the library does).
inline bool IsPrime(int32_t number) {
    if (number < 2) return false;
    bool prime = true;
    for (int32_t d = 2; d <= number - 1; ++d)
        if (number % d == 0) prime = false;
    return prime;
}

// j outer, i inner, the first i * i * j that equals Value.
inline std::u16string SimpSqr(int32_t value) {
    int16_t n = I16(value);
    for (int32_t j = 1; j <= n; ++j)
        for (int32_t i = 1; i <= n; ++i)
            if (static_cast<double>(i) * i * j == static_cast<double>(value)) {
                std::string s = std::to_string(i) + "*sqr(" + std::to_string(j) + ")";
                return {s.begin(), s.end()};
            }
    return u"";
}

// For i = LBound To UBound: For j = LBound To UBound - 1: swap when greater.
inline void BubbleSort(Variant& v) {
    int64_t lower = LBound(v), upper = UBound(v);
    VariantArray& a = v.Array();
    for (int32_t i = I16(lower), last = I16(upper); i <= last; i = I16(i + 1)) {
        for (int32_t j = I16(lower), end = I16(upper - 1); j <= end; j = I16(j + 1)) {
            if (IsGreater(a.At(j), a.At(I16(j + 1)))) {
                Variant temp = a.At(j);
                a.At(j) = a.At(j + 1);
                a.At(j + 1) = temp;
            }
        }
    }
}

inline void InsertionSort(Variant& v) {
    int64_t lower = LBound(v), upper = UBound(v);
    VariantArray& a = v.Array();
    int16_t lo = I16(lower);
    for (int32_t i = I16(lo + 1), last = I16(upper); i <= last; i = I16(i + 1)) {
        Variant key = a.At(i);
        int16_t pos = I16(i - 1);
        while (pos > lo && IsGreater(a.At(pos), key)) {
            a.At(pos + 1) = a.At(pos);
            pos = I16(pos - 1);
        }
        if (IsGreater(a.At(pos), key)) {
            a.At(pos + 1) = a.At(pos);
            a.At(pos) = key;
        } else {
            a.At(pos + 1) = key;
        }
    }
}

// Bounds first, then BubbleSort, then halving (the midpoint sum is 16-bit).
inline int16_t BinarySearch(Variant& v, const Variant& find) {
    int16_t low = I16(LBound(v)), high = I16(UBound(v));
    BubbleSort(v);
    const VariantArray& a = v.Array();
    while (low <= high) {
        int16_t mid = static_cast<int16_t>(std::floor(I16(low + high) / 2.0));
        if (IsEqual(a.At(mid), find)) return mid;
        if (IsGreater(a.At(mid), find))
            high = I16(mid - 1);
        else
            low = I16(mid + 1);
    }
    return -1;
}

} // namespace kestrix::reference
