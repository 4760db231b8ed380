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
