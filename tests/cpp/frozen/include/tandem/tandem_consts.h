// Frozen copy of the earlier library (namespace tandem_frozen). This line keeps
// its text apart from the live header: GCC's #pragma once treats two files of
// equal content and time stamp as one and would skip the second.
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

// Row i is 2^(i/16) as a correctly rounded double-double (high = binary64
// nearest, low = binary64 nearest the remainder); row 8 is the sqrt(2) pair.
alignas(16) inline constexpr double _tandem_exp_table[16][2] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
};

// Row j is the coefficient of r^(j+2) in the polynomial for e^r on
// |r| <= ln(2)/32: stored coefficients used as they stand, close to 1/(j+2)!
// but not its roundings (rows 9 and 10 sit about 8e-6 above 1/11! and 1/12!).
alignas(16) inline constexpr double _tandem_exp_coefs_n16[11][2] = {
    {0x1.0000000000000p-1, -0x1.3025fde8531bbp-154},
    {0x1.5555555555555p-3, 0x1.555555555b8c8p-57},
    {0x1.5555555555555p-5, 0x1.55555555571bfp-59},
    {0x1.1111111111111p-7, 0x1.11100e54660d6p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f93e15ec86p-65},
    {0x1.a01a01a01a01bp-13, -0x1.078f863cf32adp-67},
    {0x1.a01a01a01a01ap-16, 0x1.b552a706e35d4p-70},
    {0x1.71de3a5534681p-19, -0x1.580dd82d70771p-74},
    {0x1.27e4fb7769ef6p-22, 0x1.9c5f92374b32bp-76},
    {0x1.ae653fcac40f5p-26, 0x1.64c02932a35bfp-81},
    {0x1.1eee144f36d74p-29, 0x1.e8dfd5acbea8dp-83},
};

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
