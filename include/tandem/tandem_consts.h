// tandem_consts.h: stored constants of the library, as {high, low} pairs of
// binary64 written by bit pattern (hex float literals), turned into values by
// _tandem_from_raw. Raw pairs are the correctly rounded double-double of their
// constant: high = binary64 nearest the constant, low = binary64 nearest the
// remainder. Series tables further down are stored data, used as they stand.
#pragma once

#include "tandem.h"

// The value with high part raw[0] and low part raw[1], taken as stored.
inline tandem _tandem_from_raw(const double* raw) { return _mm_loadu_pd(raw); }

// ---------------------------------------------------------------------------
// Named constants (correctly rounded double-doubles)
// ---------------------------------------------------------------------------

// pi: 0x400921fb54442d18, 0x3ca1a62633145c07 (relative error 9.5e-34)
alignas(16) inline constexpr double _tandem_pi_raw[2] = {0x1.921fb54442d18p+1,
                                                         0x1.1a62633145c07p-53};
// e: 0x4005bf0a8b145769, 0x3ca4d57ee2b1013a (7.8e-34)
alignas(16) inline constexpr double _tandem_e_raw[2] = {0x1.5bf0a8b145769p+1,
                                                        0x1.4d57ee2b1013ap-53};
// sqrt(2): 0x3ff6a09e667f3bcd, 0xbc9bdd3413b26456 (-2.9e-33)
alignas(16) inline constexpr double _tandem_sqrt2_raw[2] = {0x1.6a09e667f3bcdp+0,
                                                            -0x1.bdd3413b26456p-54};
// ln 2: 0x3fe62e42fefa39ef, 0x3c7abc9e3b39803f (-8.2e-34)
alignas(16) inline constexpr double _tandem_ln2_raw[2] = {0x1.62e42fefa39efp-1,
                                                          0x1.abc9e3b39803fp-56};
// ln 10: 0x40026bb1bbb55516, 0xbcaf48ad494ea3e9 (4.3e-33)
alignas(16) inline constexpr double _tandem_ln10_raw[2] = {0x1.26bb1bbb55516p+1,
                                                           -0x1.f48ad494ea3e9p-53};
// pi/2: the pi pair with both exponents lowered by one (9.5e-34)
alignas(16) inline constexpr double _tandem_pi_over_2_raw[2] = {0x1.921fb54442d18p+0,
                                                                0x1.1a62633145c07p-54};
// 2/pi: 0x3fe45f306dc9c883, 0xbc86b01ec5417056 (3.4e-33)
alignas(16) inline constexpr double _tandem_two_over_pi_raw[2] = {0x1.45f306dc9c883p-1,
                                                                  -0x1.6b01ec5417056p-55};
// (ln 2)/16: the ln 2 pair with both exponents lowered by four (-8.2e-34)
alignas(16) inline constexpr double _tandem_ln2_16_raw[2] = {0x1.62e42fefa39efp-5,
                                                             0x1.abc9e3b39803fp-60};

// ---------------------------------------------------------------------------
// Tables of the exponential family
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Tables of the trigonometric family
// ---------------------------------------------------------------------------

// Row j is the coefficient of r^(2j+2) in the series sin(r)/r - 1, about
// (-1)^(j+1)/(2j+3)!: rows 0 and 1 are the correctly rounded double-doubles of
// 1/3! and 1/5!, the later rows are fitted coefficients used as stored.
alignas(16) inline constexpr double _tandem_sin_coefs_n4[12][2] = {
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a1256f5p-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc66bbp-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062f070f1107p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0a41020d3p-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.42573a6729a63p-96},
    {0x1.952c77030ad4ap-49, 0x1.c8e6e78398bbdp-103},
    {-0x1.2f49b4680cf91p-57, -0x1.8ba1cd5ebc90dp-112},
    {0x1.71b8ef6dcadb4p-66, 0x1.aea5cbe47d097p-120},
    {-0x1.761b83a387d2bp-75, 0x1.8b60801d6bda3p-129},
    {0x1.3f3cf7b700b13p-84, 0x1.e2ebcdbb8447fp-138},
};

// Row j is the coefficient of r^(2j) in the series (cos(r) - 1)/r^2, about
// (-1)^(j+1)/(2j+2)!: row 1 is the correctly rounded double-double of 1/4!,
// the other rows (row 0 included, whose low part is not 0) are fitted
// coefficients used as stored.
alignas(16) inline constexpr double _tandem_cos_coefs_n4[12][2] = {
    {-0x1p-1, 0x1.3145e4b37aeb8p-108},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f483156p-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a0666a2p-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbbeaae87f23p-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec9a31753ffp-83},
    {-0x1.93974a8c07c9dp-37, -0x1.1a706b12ac61bp-91},
    {0x1.ae7f3e733b81fp-45, 0x1.eac1d34560c24p-101},
    {-0x1.6827863b8bd99p-53, -0x1.bae99d6d02b58p-107},
    {0x1.e542ba401801ep-62, 0x1.e05259ca5f76fp-117},
    {-0x1.0ce3ceebcead3p-70, -0x1.e5a5c51979477p-126},
    {0x1.f2cf4d8758424p-80, -0x1.681588a0c67cbp-134},
};

// Word i holds bits 64i+1 ... 64i+64 of the binary expansion of 2/pi (bit j
// has weight 2^-j), most significant first: the first 384 bits, truncated,
// exact digits of the constant (regenerated from MPFR by the tests).
alignas(16) inline constexpr uint64_t _tandem_two_over_pi_table[6] = {
    0xa2f9836e4e441529, 0xfc2757d1f534ddc0, 0xdb6295993c439041,
    0xfe5163abdebbc561, 0xb7246e3a424dd2e0, 0x06492eea09d1921c,
};
