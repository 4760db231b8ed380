// bench_peers.cpp: tandem against its peers on the same inputs, in one run.
//
//   double     plain binary64 (the floor: what 53 bits cost)
//   tandem     this library's function layer
//   qd         QD's dd_real (double-double)
//   float128   GCC's __float128 with libquadmath (113-bit software quad)
//   mpfr106    MPFR at 106 bits of precision
//
// Throughput: one operation on each of 1024 independent inputs per pass.
// Latency: a chain of dependent operations (x = op(x, c)).
// Run bench/peers_report.py to get the ratios as a table.
#include <benchmark/benchmark.h>
#include <mpfr.h>
#include <qd/dd_real.h>
#include <quadmath.h>

#include <cmath>
#include <random>
#include <vector>

#include "tandem/float128.hpp"

namespace {

constexpr int kN = 1024;

enum Op { kAdd, kMul, kDiv, kSqrt, kExp, kLog, kSin };

// Operands: normalised pairs with high parts in [0.5, 2) and exact low parts,
// so that every library sees the same values and no special paths.
struct Operands {
    std::vector<double> ahi, alo, bhi, blo;
    Operands() {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> u(0.5, 2.0), v(-1.0, 1.0);
        for (int i = 0; i < kN; ++i) {
            double a = u(rng), b = u(rng);
            ahi.push_back(a);
            alo.push_back(a * 0x1p-54 * v(rng));
            bhi.push_back(b);
            blo.push_back(b * 0x1p-54 * v(rng));
        }
    }
};
const Operands& operands() {
    static const Operands o;
    return o;
}

// ---- one adapter per library: load the operands, apply an operation ----

struct Double {
    using V = double;
    static V make(double hi, double) { return hi; }
    static V neg(V a) { return -a; }
    static V apply(Op op, V a, V b) {
        switch (op) {
            case kAdd: return a + b;
            case kMul: return a * b;
            case kDiv: return a / b;
            case kSqrt: return std::sqrt(a);
            case kExp: return std::exp(a);
            case kLog: return std::log(a);
            case kSin: return std::sin(a);
        }
        return a;
    }
};

// The function layer; values kept in twin::float128 (one tandem member) so
// that they sit in standard containers without losing their alignment.
struct Tandem {
    using V = twin::float128;
    static V make(double hi, double lo) { return tandem_from_hi_lo(hi, lo); }
    static V neg(V a) { return tandem_neg(a.data); }
    static V apply(Op op, V a, V b) {
        switch (op) {
            case kAdd: return tandem_add(a.data, b.data);
            case kMul: return tandem_mul(a.data, b.data);
            case kDiv: return tandem_div(a.data, b.data);
            case kSqrt: return tandem_sqrt(a.data);
            case kExp: return tandem_exp(a.data);
            case kLog: return tandem_log(a.data);
            case kSin: return tandem_sin(a.data);
        }
        return a;
    }
};

struct Qd {
    using V = dd_real;
    static V make(double hi, double lo) { return dd_real(hi, lo); }
    static V neg(const V& a) { return -a; }
    static V apply(Op op, const V& a, const V& b) {
        switch (op) {
            case kAdd: return a + b;
            case kMul: return a * b;
            case kDiv: return a / b;
            case kSqrt: return sqrt(a);
            case kExp: return exp(a);
            case kLog: return log(a);
            case kSin: return sin(a);
        }
        return a;
    }
};

struct Quad {
    using V = __float128;
    static V make(double hi, double lo) { return (__float128)hi + (__float128)lo; }
    static V neg(V a) { return -a; }
    static V apply(Op op, V a, V b) {
        switch (op) {
            case kAdd: return a + b;
            case kMul: return a * b;
            case kDiv: return a / b;
            case kSqrt: return sqrtq(a);
            case kExp: return expq(a);
            case kLog: return logq(a);
            case kSin: return sinq(a);
        }
        return a;
    }
};

template <class L>
void throughput(benchmark::State& state, Op op) {
    const Operands& o = operands();
    std::vector<typename L::V> a, b, out(kN);
    for (int i = 0; i < kN; ++i) {
        a.push_back(L::make(o.ahi[i], o.alo[i]));
        b.push_back(L::make(o.bhi[i], o.blo[i]));
    }
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = L::apply(op, a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

// A dependent chain of 256 steps, each step one operation on the previous
// result, chosen so that the values stay in range and on the general path:
// x + c and x * c, x / c with c just above 1 drift slowly; exp(-x) converges
// to 0.567; sin(x) decays slowly toward 0. The sqrt and log steps are
// 2 + sqrt(x) and 2 + log(x) (each includes one addition), converging to 4
// and 3.146: a bare sqrt chain converges to 1 with a low part halving into
// the subnormal range, where every library crawls.
template <class L>
void latency(benchmark::State& state, Op op) {
    using V = typename L::V;
    const Operands& o = operands();
    V x = L::make(o.ahi[0], o.alo[0]);
    const V c = L::make(1.0000001, 1e-24);
    const V two = L::make(2.0, 0.0);
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) {
            switch (op) {
                case kExp: x = L::apply(kExp, L::neg(x), x); break;
                case kLog:
                case kSqrt: x = L::apply(kAdd, L::apply(op, x, x), two); break;
                case kSin: x = L::apply(op, x, x); break;
                default: x = L::apply(op, x, c); break;
            }
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}

// MPFR works on pointers, so it gets its own loops.
void mpfr_throughput(benchmark::State& state, Op op) {
    const Operands& o = operands();
    std::vector<mpfr_t> a(kN), b(kN), out(kN);
    for (int i = 0; i < kN; ++i) {
        mpfr_inits2(106, a[i], b[i], out[i], (mpfr_ptr)0);
        mpfr_set_d(a[i], o.ahi[i], MPFR_RNDN);
        mpfr_add_d(a[i], a[i], o.alo[i], MPFR_RNDN);
        mpfr_set_d(b[i], o.bhi[i], MPFR_RNDN);
        mpfr_add_d(b[i], b[i], o.blo[i], MPFR_RNDN);
    }
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) {
            switch (op) {
                case kAdd: mpfr_add(out[i], a[i], b[i], MPFR_RNDN); break;
                case kMul: mpfr_mul(out[i], a[i], b[i], MPFR_RNDN); break;
                case kDiv: mpfr_div(out[i], a[i], b[i], MPFR_RNDN); break;
                case kSqrt: mpfr_sqrt(out[i], a[i], MPFR_RNDN); break;
                case kExp: mpfr_exp(out[i], a[i], MPFR_RNDN); break;
                case kLog: mpfr_log(out[i], a[i], MPFR_RNDN); break;
                case kSin: mpfr_sin(out[i], a[i], MPFR_RNDN); break;
            }
        }
        benchmark::ClobberMemory();
    }
    for (int i = 0; i < kN; ++i) mpfr_clears(a[i], b[i], out[i], (mpfr_ptr)0);
    state.SetItemsProcessed(state.iterations() * kN);
}

const struct {
    Op op;
    const char* name;
} kOps[] = {{kAdd, "add"}, {kMul, "mul"}, {kDiv, "div"}, {kSqrt, "sqrt"},
            {kExp, "exp"}, {kLog, "log"}, {kSin, "sin"}};

int register_all() {
    for (const auto& o : kOps) {
        const std::string n = o.name;
        benchmark::RegisterBenchmark(("throughput/" + n + "/double").c_str(), throughput<Double>, o.op);
        benchmark::RegisterBenchmark(("throughput/" + n + "/tandem").c_str(), throughput<Tandem>, o.op);
        benchmark::RegisterBenchmark(("throughput/" + n + "/qd").c_str(), throughput<Qd>, o.op);
        benchmark::RegisterBenchmark(("throughput/" + n + "/float128").c_str(), throughput<Quad>, o.op);
        benchmark::RegisterBenchmark(("throughput/" + n + "/mpfr106").c_str(), mpfr_throughput, o.op);
        benchmark::RegisterBenchmark(("latency/" + n + "/double").c_str(), latency<Double>, o.op);
        benchmark::RegisterBenchmark(("latency/" + n + "/tandem").c_str(), latency<Tandem>, o.op);
        benchmark::RegisterBenchmark(("latency/" + n + "/qd").c_str(), latency<Qd>, o.op);
        benchmark::RegisterBenchmark(("latency/" + n + "/float128").c_str(), latency<Quad>, o.op);
    }
    return 0;
}
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();

// ===========================================================================
// The functions of tandem_powers.h, tandem_exp_log_ext.h,
// tandem_hyperbolic_ext.h and tandem_remainder.h against QD's equivalents
// (sqr, npwr, nroot, log10, asinh, acosh, atanh, sincos, sincosh, drem, nint)
// and binary64 <cmath>; for functions QD lacks only double and tandem run.
// Self-contained: its own operands, adapters and registration. Throughput
// only, one call per input over 1024 inputs; names are throughput/<op>/<lib>
// as above, so bench/peers_report.py tabulates them too.
// ===========================================================================
#include "tandem/tandem_exp_log_ext.h"
#include "tandem/tandem_hyperbolic_ext.h"
#include "tandem/tandem_powers.h"
#include "tandem/tandem_remainder.h"

namespace ext_bench {

constexpr int kN = 1024;

enum Op {
    kSqr, kPown7, kPownM5, kCbrt, kNroot5, kHypot, kExp2, kExpm1, kLog1p, kLog2, kLog10,
    kAsinh, kAcosh, kAtanh, kSincos, kSinhcosh, kRemainder, kNearbyint
};

struct Spec {
    Op op;
    const char* name;
    double lo, hi;  // high parts of the first operand, uniform in [lo, hi)
    bool qd;        // QD has an equivalent
};

const Spec kSpecs[] = {
    {kSqr, "sqr", 0.5, 2.0, true},          {kPown7, "pown7", 0.5, 2.0, true},
    {kPownM5, "pown-5", 0.5, 2.0, true},    {kCbrt, "cbrt", 0.5, 2.0, true},
    {kNroot5, "nroot5", 0.5, 2.0, true},    {kHypot, "hypot", 0.5, 2.0, false},
    {kExp2, "exp2", -10.0, 10.0, false},    {kExpm1, "expm1", -1.0, 1.0, false},
    {kLog1p, "log1p", -0.5, 1.0, false},    {kLog2, "log2", 0.5, 2.0, false},
    {kLog10, "log10", 0.5, 2.0, true},      {kAsinh, "asinh", -2.0, 2.0, true},
    {kAcosh, "acosh", 1.0, 3.0, true},      {kAtanh, "atanh", -0.9, 0.9, true},
    {kSincos, "sincos", -3.0, 3.0, true},   {kSinhcosh, "sinhcosh", -3.0, 3.0, true},
    {kRemainder, "remainder", 10.0, 1e6, true}, {kNearbyint, "nearbyint", -1e6, 1e6, true},
};

// Operands for one operation: first operand in the spec's range, second in
// [0.5, 2); low parts a random fraction of half an ulp.
struct Inputs {
    std::vector<double> ahi, alo, bhi, blo;
    explicit Inputs(const Spec& s) {
        std::mt19937_64 rng(7 + s.op);
        std::uniform_real_distribution<double> u(s.lo, s.hi), w(0.5, 2.0), v(-1.0, 1.0);
        for (int i = 0; i < kN; ++i) {
            double a = u(rng), b = w(rng);
            ahi.push_back(a);
            alo.push_back(a * 0x1p-54 * v(rng));
            bhi.push_back(b);
            blo.push_back(b * 0x1p-54 * v(rng));
        }
    }
};

struct Double {
    using V = double;
    static V make(double hi, double) { return hi; }
    static V apply(Op op, V a, V b) {
        switch (op) {
            case kSqr: return a * a;
            case kPown7: return std::pow(a, 7);
            case kPownM5: return std::pow(a, -5);
            case kCbrt: return std::cbrt(a);
            case kNroot5: return std::pow(a, 0.2);
            case kHypot: return std::hypot(a, b);
            case kExp2: return std::exp2(a);
            case kExpm1: return std::expm1(a);
            case kLog1p: return std::log1p(a);
            case kLog2: return std::log2(a);
            case kLog10: return std::log10(a);
            case kAsinh: return std::asinh(a);
            case kAcosh: return std::acosh(a);
            case kAtanh: return std::atanh(a);
            case kSincos: return std::sin(a) + std::cos(a);
            case kSinhcosh: return std::sinh(a) + std::cosh(a);
            case kRemainder: return std::remainder(a, b);
            case kNearbyint: return std::nearbyint(a);
        }
        return a;
    }
};

// Both results of the paired functions are consumed, by one addition in
// every library (double, tandem and QD alike).
struct Tandem {
    using V = twin::float128;
    static V make(double hi, double lo) { return tandem_from_hi_lo(hi, lo); }
    static V apply(Op op, V a, V b) {
        tandem s, c;
        switch (op) {
            case kSqr: return tandem_sqr(a.data);
            case kPown7: return tandem_pown(a.data, 7);
            case kPownM5: return tandem_pown(a.data, -5);
            case kCbrt: return tandem_cbrt(a.data);
            case kNroot5: return tandem_nroot(a.data, 5);
            case kHypot: return tandem_hypot(a.data, b.data);
            case kExp2: return tandem_exp2(a.data);
            case kExpm1: return tandem_expm1(a.data);
            case kLog1p: return tandem_log1p(a.data);
            case kLog2: return tandem_log2(a.data);
            case kLog10: return tandem_log10(a.data);
            case kAsinh: return tandem_asinh(a.data);
            case kAcosh: return tandem_acosh(a.data);
            case kAtanh: return tandem_atanh(a.data);
            case kSincos: tandem_sincos(a.data, &s, &c); return tandem_add(s, c);
            case kSinhcosh: tandem_sinhcosh(a.data, &s, &c); return tandem_add(s, c);
            case kRemainder: return tandem_remainder(a.data, b.data);
            case kNearbyint: return tandem_nearbyint(a.data);
        }
        return a;
    }
};

struct Qd {
    using V = dd_real;
    static V make(double hi, double lo) { return dd_real(hi, lo); }
    static V apply(Op op, const V& a, const V& b) {
        dd_real s, c;
        switch (op) {
            case kSqr: return sqr(a);
            case kPown7: return npwr(a, 7);
            case kPownM5: return npwr(a, -5);
            case kCbrt: return nroot(a, 3);
            case kNroot5: return nroot(a, 5);
            case kLog10: return log10(a);
            case kAsinh: return asinh(a);
            case kAcosh: return acosh(a);
            case kAtanh: return atanh(a);
            case kSincos: sincos(a, s, c); return s + c;
            case kSinhcosh: sincosh(a, s, c); return s + c;
            case kRemainder: return drem(a, b);
            case kNearbyint: return nint(a);
            default: return a;
        }
    }
};

template <class L>
void throughput(benchmark::State& state, const Spec* spec) {
    const Inputs in(*spec);
    std::vector<typename L::V> a, b, out(kN);
    for (int i = 0; i < kN; ++i) {
        a.push_back(L::make(in.ahi[i], in.alo[i]));
        b.push_back(L::make(in.bhi[i], in.blo[i]));
    }
    for (auto _ : state) {
        for (int i = 0; i < kN; ++i) out[i] = L::apply(spec->op, a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kN);
}

int register_all() {
    for (const Spec& s : kSpecs) {
        const std::string n = s.name;
        benchmark::RegisterBenchmark(("throughput/" + n + "/double").c_str(), throughput<Double>, &s);
        benchmark::RegisterBenchmark(("throughput/" + n + "/tandem").c_str(), throughput<Tandem>, &s);
        if (s.qd)
            benchmark::RegisterBenchmark(("throughput/" + n + "/qd").c_str(), throughput<Qd>, &s);
    }
    return 0;
}
const int registered = register_all();

}  // namespace ext_bench
