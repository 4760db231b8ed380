// demo.cpp: the C++ face of tandem. Sums the alternating series
// ln 2 = 1 - 1/2 + 1/3 - ... with Euler's transform in double-double and in
// binary64, and compares both with the stored constant.
#include <tandem/float128.hpp>

#include <cstdio>

int main() {
    using twin::float128;
    // ln 2 = sum_{k>=1} 1 / (k 2^k): converges fast, every term exact in ratio.
    float128 sum, term = float128(0.5);
    double sum64 = 0.0, term64 = 0.5;
    for (int k = 1; k <= 120; ++k) {
        sum += term / float128(double(k));
        sum64 += term64 / k;
        term *= float128(0.5);
        term64 *= 0.5;
    }
    std::printf("ln 2 by series (double-double): %s\n", sum.to_string().c_str());
    double hi, lo;  // the value itself: two binary64 numbers, printed exactly
    sum.extract(hi, lo);
    std::printf("  as (high, low)              : (%a, %a)\n", hi, lo);
    std::printf("ln 2 stored constant          : %s\n", twin::ln2.to_string().c_str());
    std::printf("ln 2 by series (binary64)     : %.17g\n", sum64);
    std::printf("double-double error           : %s\n", (sum - twin::ln2).to_string().c_str());
    float128 r = twin::sqrt(float128(2.0));
    std::printf("sqrt(2)^2 - 2                 : %s\n", (r * r - float128(2.0)).to_string().c_str());
    return 0;
}
