// Frozen copy of the earlier library (namespace tandem_frozen). This line keeps
// its text apart from the live header: GCC's #pragma once treats two files of
// equal content and time stamp as one and would skip the second.
// float128.hpp: the class layer of real double-double numbers.
//
// twin::float128 wraps one tandem value and forwards every operation to the
// function layer one to one, so it computes exactly the same bits. The free
// functions carry the mathematical names (twin::sqrt, twin::exp, ...), and
// twin::pi, twin::e, twin::sqrt2, twin::ln2 are the stored constant pairs.
#pragma once

#include <string>

#include "tandem.h"
#include "tandem_consts.h"
#include "tandem_io.h"
#include "tandem_math.h"
#include "tandem_utils.h"

namespace twin {

class float128 {
public:
    tandem data;

    float128() : data(tandem_from_hi_lo(0.0, 0.0)) {}
    float128(double d) : data(tandem_from_double(d)) {}
    float128(tandem v) : data(v) {}

    void extract(double& hi, double& lo) const { tandem_extract(data, &hi, &lo); }

    float128 operator+(const float128& other) const { return tandem_add(data, other.data); }
    float128 operator-(const float128& other) const { return tandem_sub(data, other.data); }
    float128 operator*(const float128& other) const { return tandem_mul(data, other.data); }
    float128 operator/(const float128& other) const { return tandem_div(data, other.data); }

    float128& operator+=(const float128& other) {
        data = tandem_add(data, other.data);
        return *this;
    }
    float128& operator-=(const float128& other) {
        data = tandem_sub(data, other.data);
        return *this;
    }
    float128& operator*=(const float128& other) {
        data = tandem_mul(data, other.data);
        return *this;
    }
    float128& operator/=(const float128& other) {
        data = tandem_div(data, other.data);
        return *this;
    }

    // Comparisons are false whenever a high part is NaN, except !=, which is
    // the negation of ==.
    bool operator==(const float128& other) const { return tandem_eq(data, other.data) != 0; }
    bool operator!=(const float128& other) const { return tandem_eq(data, other.data) == 0; }
    bool operator>(const float128& other) const { return tandem_gt(data, other.data) != 0; }
    bool operator<(const float128& other) const { return tandem_lt(data, other.data) != 0; }
    bool operator>=(const float128& other) const { return tandem_ge(data, other.data) != 0; }
    bool operator<=(const float128& other) const { return tandem_le(data, other.data) != 0; }

    float128 operator-() const { return tandem_neg(data); }

    // The 32-digit decimal text of tandem_frozen_to_string (last digit truncated).
    std::string to_string() const {
        char buf[128];
        tandem_frozen_to_string(buf, sizeof buf, data);
        return std::string(buf);
    }
};

// ---------------------------------------------------------------------------
// Square root, absolute value, classification
// ---------------------------------------------------------------------------

inline float128 sqrt(float128 x) { return tandem_sqrt(x.data); }
inline float128 abs(float128 x) { return tandem_abs(x.data); }
inline bool isnan(float128 x) { return tandem_isnan(x.data) != 0; }
inline bool isinf(float128 x) { return tandem_isinf(x.data) != 0; }

// ---------------------------------------------------------------------------
// Exponential family and rounding
// ---------------------------------------------------------------------------

inline float128 exp(float128 x) { return tandem_exp(x.data); }
inline float128 log(float128 x) { return tandem_log(x.data); }
inline float128 pow(float128 base, float128 exponent) {
    return tandem_pow(base.data, exponent.data);
}
inline float128 sinh(float128 x) { return tandem_sinh(x.data); }
inline float128 cosh(float128 x) { return tandem_cosh(x.data); }
inline float128 tanh(float128 x) { return tandem_tanh(x.data); }
inline float128 floor(float128 x) { return tandem_floor(x.data); }
inline float128 ceil(float128 x) { return tandem_ceil(x.data); }
inline float128 trunc(float128 x) { return tandem_trunc(x.data); }
inline float128 round(float128 x) { return tandem_round(x.data); }
inline float128 fmod(float128 a, float128 b) { return tandem_fmod(a.data, b.data); }

// ---------------------------------------------------------------------------
// Trigonometric family (out of line, in the compiled library)
// ---------------------------------------------------------------------------

float128 sin(float128 x);
float128 cos(float128 x);
float128 tan(float128 x);
float128 atan(float128 x);
float128 atan2(float128 y, float128 x);  // the angle of the point (x, y)
float128 asin(float128 x);
float128 acos(float128 x);

// ---------------------------------------------------------------------------
// Constants: one program-wide object each, set once by static initialisation.
// ---------------------------------------------------------------------------

inline const float128 pi = float128(_tandem_from_raw(_tandem_pi_raw));
inline const float128 e = float128(_tandem_from_raw(_tandem_e_raw));
inline const float128 sqrt2 = float128(_tandem_from_raw(_tandem_sqrt2_raw));
inline const float128 ln2 = float128(_tandem_from_raw(_tandem_ln2_raw));

}  // namespace twin
