// test_support.h: bit-level helpers shared by the C++ tests.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tandem/tandem.h"

namespace tt {

inline uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

inline double from_bits(uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

inline double hi(tandem x) { return _tandem_hi(x); }
inline double lo(tandem x) { return _tandem_lo(x); }

// A pair written as two binary64 values; shorthand for the tables.
inline tandem T(double h, double l = 0.0) { return tandem_from_hi_lo(h, l); }

// Expected outcome of a fixed case.
struct Want {
    enum Kind { kBits, kNanBoth, kQnan } kind;
    uint64_t hi, lo;
};
// Exactly these two bit patterns.
inline Want bits_of(double h, double l) { return {Want::kBits, bits(h), bits(l)}; }
inline Want raw_bits(uint64_t h, uint64_t l) { return {Want::kBits, h, l}; }
// NaN from general arithmetic: both parts NaN, sign and payload free.
inline Want nan_both() { return {Want::kNanBoth, 0, 0}; }
// NaN of a special branch: exactly (0x7ff8000000000000, +0.0).
inline Want qnan() { return {Want::kQnan, 0x7ff8000000000000ull, 0}; }

inline std::string show(tandem x) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "(%.17g [%016" PRIx64 "], %.17g [%016" PRIx64 "])", hi(x),
                  bits(hi(x)), lo(x), bits(lo(x)));
    return buf;
}

inline ::testing::AssertionResult matches(tandem got, const Want& w) {
    bool ok = false;
    switch (w.kind) {
        case Want::kBits:
            ok = bits(hi(got)) == w.hi && bits(lo(got)) == w.lo;
            break;
        case Want::kNanBoth:
            ok = std::isnan(hi(got)) && std::isnan(lo(got));
            break;
        case Want::kQnan:
            ok = bits(hi(got)) == w.hi && bits(lo(got)) == w.lo;
            break;
    }
    if (ok) return ::testing::AssertionSuccess();
    char want[96];
    if (w.kind == Want::kNanBoth)
        std::snprintf(want, sizeof want, "NaN in both parts");
    else
        std::snprintf(want, sizeof want, "[%016" PRIx64 "], [%016" PRIx64 "]", w.hi, w.lo);
    return ::testing::AssertionFailure() << "got " << show(got) << ", want " << want;
}

}  // namespace tt
