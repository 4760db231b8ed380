// float128_charconv.cpp: exact text of float128 (charconv.hpp).
//
// Everything here is exact integer arithmetic. A finite pair, and every
// rounding boundary met on the way, is an integer multiple of 2^-1077: the
// parts are multiples of 2^-1074, the midpoints between neighbouring binary64
// values multiples of 2^-1075. Values are held as big integers in that unit
// (below 2^2102), turned into decimal digits exactly when written, and a
// decimal text is reduced to that unit, with a sticky bit for what lies
// below, before it is rounded.
#include "tandem/charconv.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "tandem/complex128.hpp"
#include "tandem_bignum.h"

namespace twin {

namespace {

using detail::Big;

// Values are integers in units of 2^-kUnit.
constexpr int kUnit = 1077;

// A signed big integer: sign and magnitude.
struct Signed {
    bool neg = false;
    Big mag;
};

Signed add_signed(const Signed& a, const Signed& b) {
    if (a.neg == b.neg) return {a.neg, add(a.mag, b.mag)};
    const int c = compare(a.mag, b.mag);
    if (c == 0) return {};
    return c > 0 ? Signed{a.neg, sub(a.mag, b.mag)} : Signed{b.neg, sub(b.mag, a.mag)};
}

uint64_t bits_of(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

double from_bits(uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

bool finite(double d) { return (bits_of(d) & 0x7ff0000000000000ull) != 0x7ff0000000000000ull; }

// |d| = m * 2^e with m < 2^53 and e >= -1074, for finite d.
void decompose(double d, uint64_t& m, int& e) {
    const uint64_t b = bits_of(d);
    const int be = int((b >> 52) & 0x7ff);
    m = b & 0xfffffffffffffull;
    if (be == 0) {
        e = -1074;
    } else {
        m |= 1ull << 52;
        e = be - 1075;
    }
}

// A finite binary64 value in units of 2^-kUnit (exact: e + kUnit >= 3).
Signed units_of(double d) {
    uint64_t m;
    int e;
    decompose(d, m, e);
    Signed s{(bits_of(d) >> 63) != 0, Big(m)};
    s.mag.shl(e + kUnit);
    if (s.mag.is_zero()) s.neg = false;
    return s;
}

// RN(g * 2^-kUnit) for g >= 0, ties to even, subnormals included; +inf past
// the binary64 range. When finite, *rounded receives the result in units.
double round_units(const Big& g, Big* rounded) {
    const int n = g.bit_length();
    if (n == 0) {
        if (rounded) *rounded = Big();
        return 0.0;
    }
    const int ev = n - 1 - kUnit;  // g * 2^-kUnit lies in [2^ev, 2^(ev+1))
    const double inf = from_bits(0x7ff0000000000000ull);
    if (ev > 1023) return inf;
    const int u = std::max(ev - 52, -1074);  // exponent of the last kept bit
    const int shift = u + kUnit;             // >= 3
    Big q = g;
    q.shr(shift);
    uint64_t m = q.low64();  // < 2^53
    if (g.bit(shift - 1) && ((m & 1) != 0 || g.any_below(shift - 1))) ++m;
    if (rounded) {
        *rounded = Big(m);
        rounded->shl(shift);
    }
    // m * 2^u as bits: m < 2^52 only for subnormals (u = -1074, field 0);
    // m = 2^53 after a carry moves to the next binade.
    int uu = u;
    if (m == (1ull << 53)) {
        m >>= 1;
        ++uu;
    }
    if (m < (1ull << 52)) return from_bits(m);
    const int field = uu + 1075;
    if (field >= 2047) return inf;
    return from_bits((uint64_t(field) << 52) | (m & 0xfffffffffffffull));
}

// The nearest double-double of a signed value g * 2^-kUnit. Returns false
// when h overflows.
bool nearest_pair(const Signed& g, double& h, double& l) {
    Big hu;
    h = round_units(g.mag, &hu);
    if (!finite(h)) {
        h = g.neg ? -h : h;
        l = 0.0;
        return false;
    }
    // v - h, exactly; its magnitude is at most half an ulp of h.
    const Signed rest = add_signed(Signed{false, g.mag}, Signed{true, hu});
    l = round_units(rest.mag, nullptr);
    if (rest.neg) l = -l;
    if (g.neg) {
        h = -h;
        l = -l;
    }
    // RN of an exact zero difference is +0; a nonzero difference that rounds
    // to zero keeps its sign.
    if (rest.mag.bit_length() == 0) l = 0.0;
    return true;
}

// ---------------------------------------------------------------------------
// Exact decimal digits
// ---------------------------------------------------------------------------

// value = digits * 10^exp; digits has neither leading nor trailing zeros and
// is empty for zero.
struct Dec {
    std::string digits;
    long exp = 0;
    long lead() const { return exp + long(digits.size()) - 1; }  // exponent of the first digit
};

void strip_trailing_zeros(Dec& d) {
    const size_t end = d.digits.find_last_not_of('0');
    if (end == std::string::npos) {
        d.digits.clear();
        d.exp = 0;
        return;
    }
    d.exp += long(d.digits.size() - 1 - end);
    d.digits.resize(end + 1);
}

// The exact decimal expansion of g * 2^-kUnit, g >= 0: with t trailing zero
// bits, g' = g / 2^t and e = t - kUnit, the value is g' * 2^e, which is the
// integer g' * 5^-e scaled by 10^e when e < 0.
Dec decimal_of_units(const Big& g) {
    Dec d;
    if (g.is_zero()) return d;
    const int t = g.trailing_zeros();
    Big n = g;
    n.shr(t);
    const int e = t - kUnit;
    if (e >= 0) {
        n.shl(e);
    } else {
        n.mul_pow5(-e);
        d.exp = e;
    }
    d.digits = n.to_decimal();
    strip_trailing_zeros(d);
    return d;
}

// Adds one to a string of decimal digits.
void increment(std::string& s) {
    size_t i = s.size();
    while (i > 0 && s[i - 1] == '9') s[--i] = '0';
    if (i == 0)
        s.insert(s.begin(), '1');
    else
        ++s[i - 1];
}

// Subtracts one from a string of decimal digits holding a positive number.
void decrement(std::string& s) {
    size_t i = s.size();
    while (s[i - 1] == '0') s[--i] = '9';
    --s[i - 1];
    const size_t first = s.find_first_not_of('0');
    s.erase(0, first == std::string::npos ? s.size() - 1 : first);
}

// Compares two digit strings without leading zeros as numbers.
int compare_digits(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// floor(d / 10^k) as digits ("0" for zero); *exact tells whether the
// division left no remainder.
std::string floor_at(const Dec& d, long k, bool* exact) {
    if (d.digits.empty()) {
        *exact = true;
        return "0";
    }
    if (k <= d.exp) {
        *exact = true;
        return d.digits + std::string(size_t(d.exp - k), '0');
    }
    // The digits below 10^k are cut; the last digit is nonzero, so the cut
    // part is never zero.
    *exact = false;
    const long cut = k - d.exp;
    if (cut >= long(d.digits.size())) return "0";
    return d.digits.substr(0, d.digits.size() - size_t(cut));
}

// Rounds d to a multiple of 10^k, to nearest with ties to even.
void round_at(Dec& d, long k) {
    if (d.digits.empty() || k <= d.exp) return;
    const long keep = long(d.digits.size()) - (k - d.exp);  // digits kept
    if (keep < 0) {  // d < 10^(k-1): rounds to zero
        d = Dec();
        return;
    }
    std::string kept = d.digits.substr(0, size_t(keep));
    const char next = d.digits[size_t(keep)];
    const bool more = d.digits.size() > size_t(keep) + 1;  // the last digit is nonzero
    const bool odd = !kept.empty() && ((kept.back() - '0') & 1) != 0;
    const bool up = next > '5' || (next == '5' && (more || odd));
    if (up) increment(kept);
    if (kept.empty()) kept = "0";
    d.digits = kept;
    d.exp = k;
    strip_trailing_zeros(d);
}

// ---------------------------------------------------------------------------
// The value to write
// ---------------------------------------------------------------------------

enum class Kind { kNan, kInf, kFinite };

struct Value {
    Kind kind;
    bool neg;   // sign written
    Signed g;   // exact value in units, when finite
    double hi, lo;  // the pair, signs turned so that the value is >= 0
};

Value classify(float128 x) {
    double hi, lo;
    x.extract(hi, lo);
    const bool neg = (bits_of(hi) >> 63) != 0;
    if (hi != hi) return {Kind::kNan, neg, {}, 0.0, 0.0};
    if (!finite(hi)) return {Kind::kInf, neg, {}, 0.0, 0.0};
    if (!finite(lo)) return {Kind::kNan, false, {}, 0.0, 0.0};
    Signed g = add_signed(units_of(hi), units_of(lo));
    // A zero sum takes the sign of hi when hi is a zero, else +.
    const bool zneg = neg && hi == 0.0 && g.mag.is_zero();
    const bool sign = g.mag.is_zero() ? zneg : g.neg;
    return {Kind::kFinite, sign, g, g.neg ? -hi : hi, g.neg ? -lo : lo};
}

// The interval of reals that from_chars reads as the pair (h, l), h > 0, in
// units, with whether each end belongs to it. RN(v) = h for v in
// [h - d/2, h + u/2], where u and d are the gaps to the next binary64 above
// and below h (d = u/2 when h is a power of two above the subnormals), ends
// included when h's significand is even (ties to even); RN(v - h) = l likewise
// around l, the gaps taken on |l| and mirrored for l < 0, and
// [-2^-1075, 2^-1075], ends included, for l = 0. The set of v giving (h, l)
// is the intersection of the two; false when it is empty.
struct Interval {
    Big lo, hi;
    bool lo_closed, hi_closed;
};

// Half-gaps below and above |d| in units, and whether its significand is even.
void half_gaps(double d, Big& below, Big& above, bool& even) {
    uint64_t m;
    int e;
    decompose(d, m, e);
    above = Big(1);
    above.shl(e + kUnit - 1);
    below = above;
    if (m == (1ull << 52) && e > -1074) below.shr(1);
    even = (m & 1) == 0;
}

bool reading_interval(double h, double l, Interval& out) {
    const Big hu = units_of(h).mag;
    Big hb, ha;
    bool heven;
    half_gaps(h, hb, ha, heven);
    // A low part beyond half an ulp of h is never read (and would take the
    // interval below zero).
    const Signed lu = units_of(l);
    if (compare(lu.mag, ha) > 0) return false;
    // The low part's interval relative to h: [lo_off, hi_off], signed.
    Signed lo_off, hi_off;
    bool leven;
    if (l == 0.0) {
        lo_off = Signed{true, Big(4)};  // 2^-1075
        hi_off = Signed{false, Big(4)};
        leven = true;
    } else {
        Big lb, la;
        half_gaps(l, lb, la, leven);
        if (!lu.neg) {
            lo_off = add_signed(lu, Signed{true, lb});
            hi_off = add_signed(lu, Signed{false, la});
        } else {
            lo_off = add_signed(lu, Signed{true, la});
            hi_off = add_signed(lu, Signed{false, lb});
        }
    }
    // Both ends stay positive: h is at least 2^52 half-gaps of l above |l|,
    // or l = 0 and h >= 2^-1074 = 2 * 2^-1075.
    const Signed hs{false, hu};
    const Big hlo = sub(hu, hb), hhi = add(hu, ha);
    const Big llo = add_signed(hs, lo_off).mag, lhi = add_signed(hs, hi_off).mag;
    const int cl = compare(hlo, llo), ch = compare(hhi, lhi);
    out.lo = cl >= 0 ? hlo : llo;
    out.lo_closed = cl > 0 ? heven : (cl < 0 ? leven : heven && leven);
    out.hi = ch <= 0 ? hhi : lhi;
    out.hi_closed = ch < 0 ? heven : (ch > 0 ? leven : heven && leven);
    const int c = compare(out.lo, out.hi);
    return c < 0 || (c == 0 && out.lo_closed && out.hi_closed);
}

// The shortest decimal that reads back as the pair (hi, lo) of exact value
// g > 0 (magnitudes: hi > 0 here), nearest to g among those of that length,
// ties to an even last digit. A pair that no text reads as (not normalised)
// is replaced by the nearest double-double of g. Near the bottom of the
// normal range the pair may have |lo| = ulp(hi)/2 with hi odd: from_chars
// gives such pairs when v - h rounds up to that tie on the subnormal grid,
// and they are read from texts just below hi + lo, not from hi + lo itself.
//
// A multiple of 10^k lies in [a, b] exactly when ceil(a/10^k) <= floor(b/10^k)
// (one-sided adjustments for open ends); if one exists for k, one exists for
// every smaller k, so the largest such k is found by bisection, from below a
// k that certainly has one. For that k the candidates lie strictly between
// two multiples of 10^(k+1), so they all have the same number of digits, and
// the best is g rounded to a multiple of 10^k, clamped into the interval.
Dec shortest(const Big& g, double hi, double lo) {
    Interval iv;
    if (!(hi > 0.0 && reading_interval(hi, lo, iv))) {
        double h, l;
        if (!nearest_pair(Signed{false, g}, h, l)) return decimal_of_units(g);  // overflows: exact digits
        reading_interval(h, l, iv);  // holds g, so not empty
    }
    const Dec a = decimal_of_units(iv.lo), b = decimal_of_units(iv.hi), x = decimal_of_units(g);
    auto bounds = [&](long k, std::string& mlo, std::string& mhi) {
        bool exact;
        mlo = floor_at(a, k, &exact);
        if (!exact || !iv.lo_closed) increment(mlo);
        mhi = floor_at(b, k, &exact);
        if (exact && !iv.hi_closed) decrement(mhi);
        return compare_digits(mlo, mhi) <= 0;
    };
    // With a < b, both multiples of 10^k0, a + 10^(k0-1) lies strictly
    // inside; with a = b (closed), a itself is a multiple of 10^k0.
    long lo_k = std::min(a.exp, b.exp) - 1, hi_k = b.lead();
    std::string mlo, mhi;
    while (lo_k < hi_k) {
        const long mid = lo_k + (hi_k - lo_k + 1) / 2;
        if (bounds(mid, mlo, mhi))
            lo_k = mid;
        else
            hi_k = mid - 1;
    }
    bounds(lo_k, mlo, mhi);
    Dec r = x;
    round_at(r, lo_k);
    bool exact;
    std::string m = floor_at(r, lo_k, &exact);
    if (compare_digits(m, mlo) < 0) m = mlo;
    if (compare_digits(m, mhi) > 0) m = mhi;
    Dec out;
    out.digits = m;
    out.exp = lo_k;
    strip_trailing_zeros(out);
    return out;
}

// ---------------------------------------------------------------------------
// Text output
// ---------------------------------------------------------------------------

// A sink that is either a bounded buffer or a growing string.
class Out {
public:
    Out(char* first, char* last) : p_(first), last_(last) {}
    explicit Out(std::string* s) : s_(s) {}
    void put(char c) { put_n(c, 1); }
    void put_n(char c, size_t n) {
        if (s_) {
            s_->append(n, c);
        } else if (n > size_t(last_ - p_)) {
            full_ = true;
        } else {
            std::memset(p_, c, n);
            p_ += n;
        }
    }
    void put_s(const std::string& s) { put_range(s.data(), s.size()); }
    void put_range(const char* s, size_t n) {
        if (s_) {
            s_->append(s, n);
        } else if (n > size_t(last_ - p_)) {
            full_ = true;
        } else {
            std::memcpy(p_, s, n);
            p_ += n;
        }
    }
    bool full() const { return full_; }
    char* ptr() const { return p_; }

private:
    char* p_ = nullptr;
    char* last_ = nullptr;
    std::string* s_ = nullptr;
    bool full_ = false;
};

struct Style {
    bool upper = false;
    bool plus = false;  // '+' before non-negative values
    bool alt = false;   // printf's '#': keep the point and trailing zeros
};

void put_sign(Out& out, bool neg, const Style& st) {
    if (neg)
        out.put('-');
    else if (st.plus)
        out.put('+');
}

// "e+dd" with at least two exponent digits.
void put_exponent(Out& out, long e, char letter, const Style& st, int min_digits) {
    out.put(st.upper ? char(letter - 32) : letter);
    out.put(e < 0 ? '-' : '+');
    std::string s = std::to_string(e < 0 ? -e : e);
    if (long(s.size()) < min_digits) out.put_n('0', size_t(min_digits) - s.size());
    out.put_s(s);
}

// Scientific form of d with exactly `frac` fraction digits (d already has
// at most frac + 1 digits).
void put_scientific(Out& out, const Dec& d, long frac, const Style& st, bool trim) {
    const std::string& s = d.digits;
    const long e = s.empty() ? 0 : d.lead();
    out.put(s.empty() ? '0' : s[0]);
    long shown = std::max(0L, long(s.size()) - 1);
    if (trim) frac = shown;
    if (frac > 0 || st.alt) out.put('.');
    if (shown > 0) out.put_range(s.data() + 1, size_t(shown));
    if (frac > shown) out.put_n('0', size_t(frac - shown));
    put_exponent(out, e, 'e', st, 2);
}

// Fixed form of d with exactly `frac` fraction digits (d is a multiple of
// 10^-frac).
void put_fixed(Out& out, const Dec& d, long frac, const Style& st, bool trim) {
    const std::string& s = d.digits;
    if (trim) frac = s.empty() ? 0 : std::max(0L, -d.exp);
    if (s.empty() || d.lead() < 0) {
        out.put('0');
    } else if (d.exp >= 0) {
        out.put_s(s);
        out.put_n('0', size_t(d.exp));
    } else {
        out.put_range(s.data(), size_t(d.lead() + 1));
    }
    if (frac > 0 || st.alt) out.put('.');
    if (frac <= 0) return;
    long written = 0;
    if (!s.empty() && d.exp < 0) {
        // Zeros between the point and the first digit, then the fraction digits.
        const long lead_zeros = std::max(0L, -d.lead() - 1);
        out.put_n('0', size_t(lead_zeros));
        const size_t from = d.lead() >= 0 ? size_t(d.lead() + 1) : 0;
        out.put_range(s.data() + from, s.size() - from);
        written = lead_zeros + long(s.size() - from);
    }
    if (frac > written) out.put_n('0', size_t(frac - written));
}

void put_special(Out& out, Kind kind, bool neg, const Style& st) {
    put_sign(out, neg, st);
    const char* w = kind == Kind::kNan ? (st.upper ? "NAN" : "nan") : (st.upper ? "INF" : "inf");
    out.put_range(w, 3);
}

// printf "%.*e/f/g" of the exact value; fmt is fixed, scientific or general.
void write_precision(Out& out, const Value& v, std::chars_format fmt, long p, const Style& st) {
    Dec d = decimal_of_units(v.g.mag);
    put_sign(out, v.neg, st);
    if (fmt == std::chars_format::scientific) {
        if (!d.digits.empty()) round_at(d, d.lead() - p);
        put_scientific(out, d, p, st, false);
    } else if (fmt == std::chars_format::fixed) {
        round_at(d, -p);
        put_fixed(out, d, p, st, false);
    } else {
        const long P = p == 0 ? 1 : p;
        if (!d.digits.empty()) round_at(d, d.lead() - (P - 1));
        const long x = d.digits.empty() ? 0 : d.lead();
        if (P > x && x >= -4)
            put_fixed(out, d, P - 1 - x, st, !st.alt);
        else
            put_scientific(out, d, P - 1, st, !st.alt);
    }
}

// The exact value in hexadecimal, "1.<digits>p<e>" (or "0.<digits>p-1022"
// below 2^-1022), rounded to `prec` hex digits when prec >= 0.
void write_hex(Out& out, const Value& v, long prec, const Style& st, bool prefix) {
    put_sign(out, v.neg, st);
    if (prefix) out.put_range(st.upper ? "0X" : "0x", 2);
    const Big& g = v.g.mag;
    std::string lead = "0", frac;
    long exp = 0;
    if (!g.is_zero()) {
        // value = g * 2^-kUnit; the first digit carries 2^exp.
        exp = std::max(long(g.bit_length() - 1 - kUnit), -1022L);
        // Fraction bits below 2^exp: g has kUnit + exp of them; pad to whole
        // hex digits.
        const long fbits = kUnit + exp;
        const long ndig = (fbits + 3) / 4;
        Big t = g;
        t.shl(int(ndig * 4 - fbits));
        std::string s = t.to_hex();
        if (long(s.size()) <= ndig) s.insert(0, size_t(ndig + 1 - long(s.size())), '0');
        lead = s.substr(0, 1);
        frac = s.substr(1);
        if (prec >= 0 && long(frac.size()) > prec) {
            auto val = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
            const int next = val(frac[size_t(prec)]);
            const bool more = frac.find_first_not_of('0', size_t(prec) + 1) != std::string::npos;
            std::string kept = lead + frac.substr(0, size_t(prec));
            const bool odd = (val(kept.back()) & 1) != 0;
            if (next > 8 || (next == 8 && (more || odd))) {
                size_t i = kept.size();
                while (i > 0 && kept[i - 1] == 'f') kept[--i] = '0';
                // The leading digit is 0, 1 or 2 and never carries out.
                kept[i - 1] = kept[i - 1] == '9' ? 'a' : char(kept[i - 1] + 1);
            }
            lead = kept.substr(0, 1);
            frac = kept.substr(1);
        }
        if (prec < 0) frac.erase(frac.find_last_not_of('0') + 1);
    }
    if (prec > long(frac.size())) frac.append(size_t(prec - long(frac.size())), '0');
    if (st.upper)
        for (char& c : frac) c = char(std::toupper(static_cast<unsigned char>(c)));
    out.put_s(lead);
    if (!frac.empty() || st.alt) out.put('.');
    out.put_s(frac);
    put_exponent(out, exp, 'p', st, 1);
}

// The shortest text; fmt fixed, scientific, general, or 0 for "whichever is
// shorter".
void write_shortest(Out& out, const Value& v, int fmt, const Style& st) {
    put_sign(out, v.neg, st);
    const Dec d = v.g.mag.is_zero() ? Dec() : shortest(v.g.mag, v.hi, v.lo);
    const long x = d.digits.empty() ? 0 : d.lead();
    bool sci;
    if (fmt == int(std::chars_format::scientific)) {
        sci = true;
    } else if (fmt == int(std::chars_format::fixed)) {
        sci = false;
    } else if (fmt == int(std::chars_format::general)) {
        sci = x < -4 || x >= 6;
    } else {
        std::string f, s;
        Out of(&f), os(&s);
        put_fixed(of, d, 0, Style(), true);
        put_scientific(os, d, 0, Style(), true);
        sci = s.size() < f.size();
    }
    if (sci)
        put_scientific(out, d, 0, st, true);
    else
        put_fixed(out, d, 0, st, true);
}

// fmt_code: -1 for the plain shortest overload.
void write_text(Out& out, float128 x, int fmt_code, long precision, bool has_precision,
                const Style& st, bool hex_prefix) {
    const Value v = classify(x);
    if (v.kind != Kind::kFinite) {
        put_special(out, v.kind, v.neg, st);
        return;
    }
    const auto fmt = std::chars_format(fmt_code);
    if (fmt_code >= 0 && fmt == std::chars_format::hex) {
        write_hex(out, v, has_precision ? precision : -1, st, hex_prefix);
    } else if (has_precision && fmt_code >= 0) {
        write_precision(out, v, fmt, precision < 0 ? 6 : precision, st);
    } else {
        write_shortest(out, v, fmt_code < 0 ? 0 : fmt_code, st);
    }
}

std::to_chars_result finish(const Out& out, char* last) {
    if (out.full()) return {last, std::errc::value_too_large};
    return {out.ptr(), std::errc()};
}

// ---------------------------------------------------------------------------
// Text input
// ---------------------------------------------------------------------------

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool is_dec(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) {
    const char l = lower(c);
    return is_dec(c) || (l >= 'a' && l <= 'f');
}

// True when [p, last) starts with `word`, compared without letter case.
bool starts_with_word(const char* p, const char* last, const char* word) {
    for (; *word; ++word, ++p)
        if (p == last || lower(*p) != *word) return false;
    return true;
}

struct Scan {
    enum { kNone, kInf, kNan, kNumber } kind = kNone;
    const char* end = nullptr;
    bool neg = false;
    // A number: digits (decimal or hex characters, no leading zeros, at most
    // a cap of them) times 10^exp (decimal) or 2^exp (hex); sticky when
    // nonzero digits were dropped beyond the cap.
    std::string digits;
    long long exp = 0;
    bool sticky = false;
};

// Significant digits kept. Decimal: a value below 10^309 with 1400 digits is
// cut below 10^-1091, finer than the 2^-1077 grid of every rounding boundary
// (which are all multiples of 10^-1077), so the sticky bit decides the same
// as the dropped digits would. Hex: 540 digits reach 2^-1136 below 2^1024.
constexpr size_t kKeepDec = 1400;
constexpr size_t kKeepHex = 540;

Scan scan(const char* first, const char* last, std::chars_format fmt) {
    Scan s;
    const char* p = first;
    if (p != last && *p == '-') {
        s.neg = true;
        ++p;
    }
    if (starts_with_word(p, last, "inf")) {
        p += 3;
        if (starts_with_word(p, last, "inity")) p += 5;
        s.kind = Scan::kInf;
        s.end = p;
        return s;
    }
    if (starts_with_word(p, last, "nan")) {
        p += 3;
        if (p != last && *p == '(') {
            const char* q = p + 1;
            while (q != last && (is_dec(*q) || (lower(*q) >= 'a' && lower(*q) <= 'z') || *q == '_'))
                ++q;
            if (q != last && *q == ')') p = q + 1;
        }
        s.kind = Scan::kNan;
        s.end = p;
        return s;
    }
    const bool hex = (int(fmt) & int(std::chars_format::hex)) != 0;
    const size_t keep = hex ? kKeepHex : kKeepDec;
    const long long step = hex ? 4 : 1;  // weight of one digit, in the exponent's base
    auto digit_ok = [hex](char c) { return hex ? is_hex(c) : is_dec(c); };
    auto take = [&](char c, bool fraction) {
        if (s.digits.empty() && c == '0') {
            if (fraction) s.exp -= step;
        } else if (s.digits.size() < keep) {
            s.digits.push_back(c);
            if (fraction) s.exp -= step;
        } else {
            if (c != '0') s.sticky = true;
            if (!fraction) s.exp += step;
        }
    };
    bool any = false;
    for (; p != last && digit_ok(*p); ++p) {
        any = true;
        take(*p, false);
    }
    if (p != last && *p == '.') {
        const char* q = p + 1;
        bool frac_any = false;
        for (; q != last && digit_ok(*q); ++q) {
            frac_any = true;
            take(*q, true);
        }
        if (any || frac_any) {
            p = q;
            any = true;
        }
    }
    if (!any) return s;
    const bool sci = (int(fmt) & int(std::chars_format::scientific)) != 0;
    const bool fix = (int(fmt) & int(std::chars_format::fixed)) != 0;
    const bool allow_exp = hex || sci || !fix;
    const bool need_exp = !hex && sci && !fix;
    bool has_exp = false;
    if (allow_exp && p != last && lower(*p) == (hex ? 'p' : 'e')) {
        const char* q = p + 1;
        bool eneg = false;
        if (q != last && (*q == '+' || *q == '-')) eneg = *q++ == '-';
        if (q != last && is_dec(*q)) {
            long long e = 0;
            for (; q != last && is_dec(*q); ++q)
                if (e < 1000000000000000LL) e = e * 10 + (*q - '0');
            s.exp += eneg ? -e : e;
            p = q;
            has_exp = true;
        }
    }
    if (need_exp && !has_exp) return s;
    s.kind = Scan::kNumber;
    s.end = p;
    return s;
}

// The number of a scan as g in units of 2^-kUnit, the sticky bit folded into
// bit 0 (every rounding boundary is a multiple of 4 units, so an odd g stands
// for "strictly between g - 1 and g + 1" without changing any decision).
// Returns 1 when the value is certainly beyond the binary64 range, -1 when
// certainly below half the smallest subnormal, 0 otherwise.
int units_of_scan(const Scan& s, bool hex, Big& g) {
    bool sticky = s.sticky;
    if (hex) {
        g = Big::from_digits(s.digits.data(), s.digits.size(), 16);
        const long long top = (long long)(g.bit_length()) - 1 + s.exp;
        if (top >= 1024) return 1;
        if (top < -1080) return -1;
        const long long shift = s.exp + kUnit;
        if (shift >= 0) {
            g.shl(int(shift));
        } else {
            sticky = sticky || g.any_below(int(-shift));
            g.shr(int(-shift));
        }
    } else {
        const long long lead = s.exp + (long long)(s.digits.size()) - 1;
        if (lead >= 309) return 1;   // >= 10^309 > 2^1024
        if (lead < -330) return -1;  // < 10^-330 < 2^-1076
        g = Big::from_digits(s.digits.data(), s.digits.size(), 10);
        if (s.exp >= 0) {
            g.mul_pow5(int(s.exp));
            g.shl(int(s.exp) + kUnit);
        } else {
            // g * 10^exp * 2^kUnit = g * 2^(kUnit + exp) / 5^-exp.
            const int j = int(-s.exp);
            Big den(1);
            den.mul_pow5(j);
            if (kUnit - j >= 0)
                g.shl(kUnit - j);
            else
                den.shl(j - kUnit);
            Big q;
            sticky = divide(g, den, q) || sticky;
            g = q;
        }
    }
    if (sticky && !g.bit(0)) g.add_small(1);
    return 0;
}

const double kInf = from_bits(0x7ff0000000000000ull);

// One step of the automaton of prefixes of texts from_chars (general) can
// accept; returns the next state or -1. States: 0 start, 1 after '-',
// 2 integer digits, 3 fraction (a digit seen), 4 point without digits,
// 6 'e', 7 exponent sign, 8 exponent digits, 20 + k: k letters of
// "infinity", 30 + k: k letters of "nan", 40 inside "nan(", 41 after ')'.
int prefix_step(int state, char c) {
    const char l = lower(c);
    if (state == 0 && c == '-') return 1;
    if (state == 0 || state == 1) {
        if (is_dec(c)) return 2;
        if (c == '.') return 4;
        if (l == 'i') return 21;
        if (l == 'n') return 31;
        return -1;
    }
    switch (state) {
        case 2:
            return is_dec(c) ? 2 : c == '.' ? 3 : l == 'e' ? 6 : -1;
        case 3:
            return is_dec(c) ? 3 : l == 'e' ? 6 : -1;
        case 4:
            return is_dec(c) ? 3 : -1;
        case 6:
            return (c == '+' || c == '-') ? 7 : is_dec(c) ? 8 : -1;
        case 7:
        case 8:
            return is_dec(c) ? 8 : -1;
        case 40:
            return c == ')' ? 41 : (is_dec(c) || (l >= 'a' && l <= 'z') || c == '_') ? 40 : -1;
        default:
            break;
    }
    if (state > 20 && state < 28) return l == "infinity"[state - 20] ? state + 1 : -1;
    if (state > 30 && state < 33) return l == "nan"[state - 30] ? state + 1 : -1;
    if (state == 33) return c == '(' ? 40 : -1;
    return -1;
}

// Reads one float128 from the stream into v; false on failure (v unchanged).
bool read_value(std::istream& is, float128& v) {
    std::streambuf* sb = is.rdbuf();
    std::string text;
    std::ios_base::iostate state = std::ios_base::goodbit;
    for (int st = 0;;) {
        const auto c = sb->sgetc();
        if (std::char_traits<char>::eq_int_type(c, std::char_traits<char>::eof())) {
            state |= std::ios_base::eofbit;
            break;
        }
        const int next = prefix_step(st, std::char_traits<char>::to_char_type(c));
        if (next < 0) break;
        st = next;
        text.push_back(std::char_traits<char>::to_char_type(c));
        sb->sbumpc();
    }
    float128 r;
    const auto res = from_chars(text.data(), text.data() + text.size(), r);
    bool ok = res.ec != std::errc::invalid_argument;
    if (ok) {
        // Put back what lies beyond the accepted prefix ("1e+" gives "1").
        for (size_t n = size_t(text.data() + text.size() - res.ptr); n > 0; --n) {
            if (std::char_traits<char>::eq_int_type(sb->sungetc(), std::char_traits<char>::eof())) {
                ok = false;
                break;
            }
            state &= ~std::ios_base::eofbit;
        }
    }
    if (ok)
        v = r;
    else
        state |= std::ios_base::failbit;
    is.setstate(state);
    return ok;
}

}  // namespace

std::to_chars_result to_chars(char* first, char* last, float128 x) {
    Out out(first, last);
    write_text(out, x, -1, 0, false, Style(), false);
    return finish(out, last);
}

std::to_chars_result to_chars(char* first, char* last, float128 x, std::chars_format fmt) {
    Out out(first, last);
    write_text(out, x, int(fmt), 0, false, Style(), false);
    return finish(out, last);
}

std::to_chars_result to_chars(char* first, char* last, float128 x, std::chars_format fmt,
                              int precision) {
    Out out(first, last);
    write_text(out, x, int(fmt), precision, true, Style(), false);
    return finish(out, last);
}

std::from_chars_result from_chars(const char* first, const char* last, float128& value,
                                  std::chars_format fmt) {
    const Scan s = scan(first, last, fmt);
    if (s.kind == Scan::kNone) return {first, std::errc::invalid_argument};
    if (s.kind == Scan::kNan) {
        value = float128(tandem_from_hi_lo(_tandem_qnan(), 0.0));
        return {s.end, std::errc()};
    }
    if (s.kind == Scan::kInf) {
        value = float128(tandem_from_hi_lo(s.neg ? -kInf : kInf, 0.0));
        return {s.end, std::errc()};
    }
    const double zero = s.neg ? -0.0 : 0.0;
    if (s.digits.empty()) {
        value = float128(tandem_from_hi_lo(zero, 0.0));
        return {s.end, std::errc()};
    }
    Big g;
    const int range = units_of_scan(s, (int(fmt) & int(std::chars_format::hex)) != 0, g);
    double h = zero, l = 0.0;
    bool over = range > 0, under = range < 0;
    if (range == 0) {
        over = !nearest_pair(Signed{s.neg, g}, h, l);
        under = h == 0.0;
        if (under) h = zero;
    }
    if (over) h = s.neg ? -kInf : kInf;
    if (over || under) {
        value = float128(tandem_from_hi_lo(h, 0.0));
        return {s.end, std::errc::result_out_of_range};
    }
    value = float128(tandem_from_hi_lo(h, l));
    return {s.end, std::errc()};
}

float128::float128(std::string_view text) {
    float128 v;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto r = from_chars(first, last, v);
    if (r.ec == std::errc::invalid_argument || r.ptr != last)
        v = float128(tandem_from_hi_lo(_tandem_qnan(), 0.0));
    data = v.data;
}

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, float128 x) {
    const std::ios_base::fmtflags f = os.flags();
    Style st;
    st.upper = (f & std::ios_base::uppercase) != 0;
    st.plus = (f & std::ios_base::showpos) != 0;
    st.alt = (f & std::ios_base::showpoint) != 0;
    const std::ios_base::fmtflags field = f & std::ios_base::floatfield;
    std::string text;
    Out out(&text);
    long p = long(std::min<std::streamsize>(os.precision(), 1L << 30));
    if (p < 0) p = 6;
    const bool hex = field == (std::ios_base::fixed | std::ios_base::scientific);
    if (hex)
        write_text(out, x, int(std::chars_format::hex), 0, false, st, true);
    else if (field == std::ios_base::fixed)
        write_text(out, x, int(std::chars_format::fixed), p, true, st, false);
    else if (field == std::ios_base::scientific)
        write_text(out, x, int(std::chars_format::scientific), p, true, st, false);
    else
        write_text(out, x, int(std::chars_format::general), p, true, st, false);
    const std::streamsize w = os.width();
    os.width(0);
    if (w > std::streamsize(text.size())) {
        const size_t pad = size_t(w) - text.size();
        const std::ios_base::fmtflags adjust = f & std::ios_base::adjustfield;
        size_t at = 0;  // where the fill goes
        if (adjust == std::ios_base::left) {
            at = text.size();
        } else if (adjust == std::ios_base::internal) {
            if (!text.empty() && (text[0] == '-' || text[0] == '+')) at = 1;
            if (hex && text.size() >= at + 2 && text[at] == '0' && lower(text[at + 1]) == 'x') at += 2;
        }
        text.insert(at, pad, os.fill());
    }
    os.write(text.data(), std::streamsize(text.size()));
    return os;
}

std::istream& operator>>(std::istream& is, float128& x) {
    const std::istream::sentry ok(is);
    if (ok) read_value(is, x);
    return is;
}

std::ostream& operator<<(std::ostream& os, const complex128& z) {
    std::ostringstream s;
    s.flags(os.flags());
    s.imbue(os.getloc());
    s.precision(os.precision());
    s << '(' << z.real() << ',' << z.imag() << ')';
    return os << s.str();
}

std::istream& operator>>(std::istream& is, complex128& z) {
    float128 re, im;
    char ch = 0;
    if (!(is >> ch)) return is;
    if (ch != '(') {
        is.putback(ch);
        if (is >> re) z = complex128(re, float128(0.0));
        return is;
    }
    if (!(is >> re >> ch)) return is;
    if (ch == ')') {
        z = complex128(re, float128(0.0));
    } else if (ch == ',' && (is >> im >> ch) && ch == ')') {
        z = complex128(re, im);
    } else if (is) {
        is.setstate(std::ios_base::failbit);
    }
    return is;
}

}  // namespace twin
