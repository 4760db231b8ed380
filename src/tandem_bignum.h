// tandem_bignum.h: unsigned integers of any size, used only by the exact
// decimal and hexadecimal conversions (float128_charconv.cpp). Internal to the
// compiled library; no public header includes it.
//
// The numbers met there stay below about 2^7000 (a 1400-digit decimal
// mantissa times a power of two or five), so schoolbook algorithms on 32-bit
// limbs are fast enough and easy to check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace twin {
namespace detail {

class Big {
public:
    Big() = default;
    explicit Big(uint64_t v);

    bool is_zero() const { return limb_.empty(); }
    // Number of significant bits; 0 for zero.
    int bit_length() const;
    // Bit i (0 = least significant).
    bool bit(int i) const;
    // True when any of the bits 0 .. n-1 is set.
    bool any_below(int n) const;
    // Number of zero bits below the lowest set bit; requires nonzero.
    int trailing_zeros() const;
    // The lowest 64 bits.
    uint64_t low64() const;

    Big& shl(int n);  // *= 2^n
    Big& shr(int n);  // floor(/ 2^n)
    Big& mul_small(uint32_t m);
    Big& add_small(uint32_t a);
    // Divides in place and returns the remainder; d > 0.
    uint32_t divmod_small(uint32_t d);
    Big& mul_pow5(int n);  // *= 5^n, n >= 0

    // Decimal digits, most significant first, no leading zeros ("0" for zero).
    std::string to_decimal() const;
    // Lower-case hexadecimal digits, likewise.
    std::string to_hex() const;
    // The value of a string of decimal (base 10) or hexadecimal (base 16)
    // digit characters, which the caller has checked.
    static Big from_digits(const char* p, size_t n, int base);

    friend int compare(const Big& a, const Big& b);
    friend Big add(const Big& a, const Big& b);
    friend Big sub(const Big& a, const Big& b);
    friend bool divide(const Big& a, const Big& b, Big& q);

private:
    std::vector<uint32_t> limb_;  // least significant first, no zero on top
    void trim();
};

// -1, 0 or 1 as a < b, a == b, a > b.
int compare(const Big& a, const Big& b);
Big add(const Big& a, const Big& b);
// a - b; requires a >= b.
Big sub(const Big& a, const Big& b);
// q = floor(a / b) for b > 0; returns true when the remainder is nonzero.
bool divide(const Big& a, const Big& b, Big& q);

}  // namespace detail
}  // namespace twin
