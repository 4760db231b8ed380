// How close tandem_from_string(34-digit text of x) comes back to x, against
// MPFR, in units of 2^-106 relative, by range of |x|. Measured over 200000
// normalised pairs per range (maximum / median):
//   [1, 1e15)         7.1 / 0.65  plain form, exact powers of ten only
//   [1e-4, 1)         806 / 3.7   plain form: the zeros after the point count
//                                 as digits, leaving 30 to 33 significant ones
//   [1e-250, 1e-4)    8.8 / 0.90  the formatter multiplies by the same table
//                                 row 10^k that the parser divides by
//   [1e15, DBL_MAX]   1.6e16 / 4.5e15  the formatter multiplies by the binary64
//                                 10^-k, the parser by the binary64 10^k, and
//                                 their rounding errors (up to 2^-53) add up
//   [2^-1022, 1e-250) 2.0e16 / 7.5e15  the formatter takes 1e250 first, the
//                                 parser 1e300: different rows, same effect
// (Subnormal values come back to within their own spacing, which is far
// coarser than 2^-106 relative, so they are not measured here.)
// About 2^54 units is 2^-52 relative: the decimal round trip keeps
// double-double accuracy only where the powers of ten used cancel or are exact.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "mpfr_ref.h"
#include "tandem/tandem_io.h"
#include "test_support.h"

using namespace tt;

namespace {

struct Range {
    const char* name;
    int emin, emax;          // binary exponents to draw from
    double lower, upper;     // kept when lower <= |hi| < upper
    double max_units;        // asserted bound
};

TEST(AccuracyIo, DecimalRoundTrip) {
    const Range ranges[] = {
        {"[1, 1e15)", 0, 49, 1.0, 1e15, 16.0},
        {"[1e-4, 1)", -14, -1, 1e-4, 1.0, 1600.0},
        {"[1e-250, 1e-4)", -831, -14, 1e-250, 1e-4, 16.0},
        {"[1e15, DBL_MAX]", 49, 1023, 1e15, __builtin_inf(), 0x1p55},
        {"[2^-1022, 1e-250)", -1022, -830, 0x1p-1022, 1e-250, 0x1p55},
    };
    PairGen gen(11);
    for (const Range& r : ranges) {
        std::vector<double> errs;
        while (errs.size() < 20000) {
            const tandem x = gen(r.emin, r.emax);
            const double a = std::fabs(_tandem_hi(x));
            if (a < r.lower || a >= r.upper) continue;
            char text[128];
            tandem_to_string_prec(text, sizeof text, x, 34);
            Mp ref;
            mp_set(ref, x);
            errs.push_back(rel_err_units(tandem_from_string(text), ref));
        }
        std::sort(errs.begin(), errs.end());
        std::printf("%-16s max %.3g  median %.3g  (units of 2^-106)\n", r.name, errs.back(),
                    errs[errs.size() / 2]);
        EXPECT_LE(errs.back(), r.max_units) << r.name;
    }
}

}  // namespace
