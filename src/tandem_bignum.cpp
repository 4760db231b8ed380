// tandem_bignum.cpp: the unsigned integers of the exact text conversions.
#include "tandem_bignum.h"

#include <algorithm>

namespace twin {
namespace detail {

// Limbs are stored least significant first, with no zero limb on top, so zero is an empty vector.
// For example, 2^32 + 5 becomes {5, 1}.
Big::Big(uint64_t v) {
    while (v != 0) {
        limb_.push_back(uint32_t(v));
        v >>= 32;
    }
}

// Restores the rule that the top limb is nonzero. bit_length and compare rely on it, so any
// operation that can leave zeros on top must end here.
void Big::trim() {
    while (!limb_.empty() && limb_.back() == 0) limb_.pop_back();
}

// Zero has length 0. For 2^32, stored as {0, 1}, the sum is 32 + (32 - 31) = 33.
int Big::bit_length() const {
    if (limb_.empty()) return 0;
    return int(limb_.size() - 1) * 32 + (32 - __builtin_clz(limb_.back()));
}

bool Big::bit(int i) const {
    const size_t w = size_t(i) / 32;
    // Positions above the top limb read as 0, so callers need no range check for a large i.
    return w < limb_.size() && ((limb_[w] >> (i % 32)) & 1u) != 0;
}

// Tells whether shr(n) would drop a set bit. For n = 40 it tests all of limb 0, then the low 8
// bits of limb 1 with the mask 255.
bool Big::any_below(int n) const {
    const size_t full = std::min(size_t(n) / 32, limb_.size());
    for (size_t w = 0; w < full; ++w)
        if (limb_[w] != 0) return true;
    if (full < limb_.size() && n % 32 != 0)
        return (limb_[full] & ((1u << (n % 32)) - 1u)) != 0;
    return false;
}

// The value must be nonzero: the loop has no end check and stops only at a set limb.
int Big::trailing_zeros() const {
    size_t w = 0;
    while (limb_[w] == 0) ++w;
    return int(w) * 32 + __builtin_ctz(limb_[w]);
}

uint64_t Big::low64() const {
    uint64_t v = 0;
    if (limb_.size() > 0) v = limb_[0];
    if (limb_.size() > 1) v |= uint64_t(limb_[1]) << 32;
    return v;
}

Big& Big::shl(int n) {
    if (limb_.empty() || n == 0) return *this;
    const int words = n / 32, bits = n % 32;
    // The guard also avoids a shift by 32, which is undefined for a 32-bit limb.
    if (bits != 0) {
        uint32_t carry = 0;
        for (uint32_t& w : limb_) {
            const uint32_t next = w >> (32 - bits);
            w = (w << bits) | carry;
            carry = next;
        }
        if (carry != 0) limb_.push_back(carry);
    }
    // Whole-limb shifts become zero limbs at the low end. Zero returned early, so this never
    // creates a zero with limbs in it.
    limb_.insert(limb_.begin(), size_t(words), 0u);
    return *this;
}

Big& Big::shr(int n) {
    const size_t words = size_t(n) / 32;
    const int bits = n % 32;
    if (words >= limb_.size()) {
        limb_.clear();
        return *this;
    }
    limb_.erase(limb_.begin(), limb_.begin() + long(words));
    if (bits != 0) {
        for (size_t i = 0; i < limb_.size(); ++i) {
            const uint32_t up = i + 1 < limb_.size() ? limb_[i + 1] << (32 - bits) : 0u;
            limb_[i] = (limb_[i] >> bits) | up;
        }
        // Only the bit shift can empty the top limb; dropping whole low limbs leaves it as it was.
        trim();
    }
    return *this;
}

Big& Big::mul_small(uint32_t m) {
    uint64_t carry = 0;
    for (uint32_t& w : limb_) {
        // Cannot overflow: (2^32 - 1)^2 + (2^32 - 1) is still below 2^64.
        const uint64_t t = uint64_t(w) * m + carry;
        w = uint32_t(t);
        carry = t >> 32;
    }
    if (carry != 0) limb_.push_back(uint32_t(carry));
    // Needed for m = 0, which turns every limb into zero.
    trim();
    return *this;
}

Big& Big::add_small(uint32_t a) {
    uint64_t carry = a;
    for (size_t i = 0; carry != 0; ++i) {
        // Grows the number when the carry runs off the top, which also lets a nonzero a be added
        // to an empty zero.
        if (i == limb_.size()) limb_.push_back(0u);
        const uint64_t t = uint64_t(limb_[i]) + carry;
        limb_[i] = uint32_t(t);
        carry = t >> 32;
    }
    return *this;
}

uint32_t Big::divmod_small(uint32_t d) {
    uint64_t rem = 0;
    for (size_t i = limb_.size(); i-- > 0;) {
        // Because rem < d, the quotient cur / d fits in 32 bits. d must not be zero.
        const uint64_t cur = (rem << 32) | limb_[i];
        limb_[i] = uint32_t(cur / d);
        rem = cur % d;
    }
    trim();
    return uint32_t(rem);
}

// For n = 30 this multiplies by 5^13 twice and then by 5^4 = 625. The leftover power is at most
// 5^12, so rest cannot overflow.
Big& Big::mul_pow5(int n) {
    const uint32_t five13 = 1220703125u;  // 5^13, the largest power of five below 2^32
    for (; n >= 13; n -= 13) mul_small(five13);
    uint32_t rest = 1;
    for (; n > 0; --n) rest *= 5u;
    return mul_small(rest);
}

std::string Big::to_decimal() const {
    if (limb_.empty()) return "0";
    // Chunks of nine digits, least significant first; the divisor is a
    // constant so that each limb step is a multiplication, not a division.
    std::vector<uint32_t> t = limb_, chunks;
    while (!t.empty()) {
        uint64_t rem = 0;
        for (size_t i = t.size(); i-- > 0;) {
            const uint64_t cur = (rem << 32) | t[i];
            t[i] = uint32_t(cur / 1000000000u);
            rem = cur % 1000000000u;
        }
        while (!t.empty() && t.back() == 0) t.pop_back();
        chunks.push_back(uint32_t(rem));
    }
    std::string s = std::to_string(chunks.back());
    for (size_t i = chunks.size() - 1; i-- > 0;) {
        const std::string c = std::to_string(chunks[i]);
        // Every chunk but the top one needs its leading zeros: 5000000007 splits into 7 and 5, and
        // must print as 5 followed by 000000007.
        s.append(9 - c.size(), '0');
        s += c;
    }
    return s;
}

std::string Big::to_hex() const {
    if (limb_.empty()) return "0";
    static const char digit[] = "0123456789abcdef";
    std::string s;
    for (size_t i = limb_.size(); i-- > 0;)
        for (int k = 28; k >= 0; k -= 4) s += digit[(limb_[i] >> k) & 15u];
    return s.substr(s.find_first_not_of('0'));
}

// The digits must already be valid for the base, 10 or 16, since nothing is checked here. An empty
// range gives zero, and leading zeros add no limbs.
Big Big::from_digits(const char* p, size_t n, int base) {
    Big r;
    // Groups of 9 decimal or 7 hexadecimal digits fit one 32-bit limb.
    const size_t group = base == 10 ? 9 : 7;
    for (size_t i = 0; i < n;) {
        const size_t len = std::min(group, n - i);
        uint32_t scale = 1, v = 0;
        for (size_t k = 0; k < len; ++k, ++i) {
            const char c = p[i];
            const uint32_t d = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
            v = v * uint32_t(base) + d;
            scale *= uint32_t(base);
        }
        // The last group may be shorter, so scale follows its length: 1234567890123 is read as
        // 123456789, then times 10000 plus 123.
        r.mul_small(scale).add_small(v);
    }
    return r;
}

int compare(const Big& a, const Big& b) {
    // More limbs means a larger value only because both operands are trimmed.
    if (a.limb_.size() != b.limb_.size()) return a.limb_.size() < b.limb_.size() ? -1 : 1;
    for (size_t i = a.limb_.size(); i-- > 0;)
        if (a.limb_[i] != b.limb_[i]) return a.limb_[i] < b.limb_[i] ? -1 : 1;
    return 0;
}

Big add(const Big& a, const Big& b) {
    const Big& big = a.limb_.size() >= b.limb_.size() ? a : b;
    const Big& small = a.limb_.size() >= b.limb_.size() ? b : a;
    Big r = big;
    uint64_t carry = 0;
    for (size_t i = 0; i < r.limb_.size(); ++i) {
        const uint64_t t = uint64_t(r.limb_[i]) + (i < small.limb_.size() ? small.limb_[i] : 0u) + carry;
        r.limb_[i] = uint32_t(t);
        carry = t >> 32;
        // Once the shorter operand is used up and no carry is left, the remaining limbs are
        // already right in the copy.
        if (carry == 0 && i >= small.limb_.size()) break;
    }
    if (carry != 0) r.limb_.push_back(uint32_t(carry));
    return r;
}

// Requires a >= b; a borrow left after the top limb would be lost.
Big sub(const Big& a, const Big& b) {
    Big r = a;
    int64_t borrow = 0;
    for (size_t i = 0; i < r.limb_.size(); ++i) {
        int64_t t = int64_t(r.limb_[i]) - (i < b.limb_.size() ? b.limb_[i] : 0u) - borrow;
        borrow = t < 0 ? 1 : 0;
        r.limb_[i] = uint32_t(t + (borrow << 32));
        if (borrow == 0 && i >= b.limb_.size()) break;
    }
    // Close operands cancel their top limbs, so the result may be much shorter than a.
    r.trim();
    return r;
}

// Knuth's algorithm D (TAOCP 4.3.1) on 32-bit limbs: each quotient limb is
// estimated from the top two limbs of the running remainder and the top limb
// of the normalised divisor, corrected at most twice, then the multiple is
// subtracted and added back in the rare case of an overestimate.
bool divide(const Big& a, const Big& b, Big& q) {
    // q is cleared before a and b are read, so it must be a different object from both. b must be
    // nonzero. The result says whether a remainder is left.
    q = Big();
    if (compare(a, b) < 0) {
        q = Big();
        return !a.is_zero();
    }
    if (b.limb_.size() == 1) {
        q = a;
        return q.divmod_small(b.limb_[0]) != 0;
    }
    // Shifting the divisor until its top bit is set keeps the estimates close. Scaling both
    // operands equally leaves the quotient unchanged and multiplies the remainder by 2^s, so the
    // final zero test still holds.
    const int s = __builtin_clz(b.limb_.back());
    Big u = a, v = b;
    u.shl(s);
    v.shl(s);
    const size_t n = v.limb_.size();
    // The loop reads un[j + n] from its first step, so the dividend needs one limb beyond its
    // original length.
    if (u.limb_.size() == a.limb_.size()) u.limb_.push_back(0u);
    const size_t m = u.limb_.size() - n;  // quotient limbs
    std::vector<uint32_t>& un = u.limb_;
    const std::vector<uint32_t>& vn = v.limb_;
    q.limb_.assign(m, 0u);
    const uint64_t base = uint64_t(1) << 32;
    for (size_t j = m; j-- > 0;) {
        const uint64_t top = (uint64_t(un[j + n]) << 32) | un[j + n - 1];
        uint64_t qhat = top / vn[n - 1];
        uint64_t rhat = top % vn[n - 1];
        // vn[n - 2] exists because one-limb divisors were handled above. The first test
        // short-circuits, so the product is formed only when qhat < 2^32 and cannot overflow.
        while (qhat >= base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
            --qhat;
            rhat += vn[n - 1];
            // Past this point rhat << 32 would lose bits, and the test could no longer succeed
            // anyway.
            if (rhat >= base) break;
        }
        int64_t borrow = 0;
        uint64_t carry = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t p = qhat * vn[i] + carry;
            carry = p >> 32;
            const int64_t t = int64_t(un[i + j]) - int64_t(uint32_t(p)) - borrow;
            un[i + j] = uint32_t(t);
            borrow = t < 0 ? 1 : 0;
        }
        const int64_t t = int64_t(un[j + n]) - int64_t(carry) - borrow;
        un[j + n] = uint32_t(t);
        if (t < 0) {
            // qhat was one too large: add the divisor back.
            --qhat;
            uint64_t c = 0;
            for (size_t i = 0; i < n; ++i) {
                const uint64_t sum = uint64_t(un[i + j]) + vn[i] + c;
                un[i + j] = uint32_t(sum);
                c = sum >> 32;
            }
            // The carry out of this limb is dropped on purpose: it cancels the borrow that made t
            // negative.
            un[j + n] = uint32_t(uint64_t(un[j + n]) + c);
        }
        q.limb_[j] = uint32_t(qhat);
    }
    q.trim();
    u.trim();
    // After the last step u holds the scaled remainder.
    return !u.is_zero();
}

}  // namespace detail
}  // namespace twin
