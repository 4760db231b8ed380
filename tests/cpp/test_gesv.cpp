// The binary64 LU (tandem_dgetrf64) and the refined solve (tandem_gesv): the
// LU's bits are those of the unblocked elimination on every instruction set
// and thread count; the refined solution's accuracy against MPFR; the
// fallback to the double-double LU (its bits exactly), singular and
// non-finite input.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tandem/tandem.h"
#include "tandem/tandem_dense.h"
#include "tandem/tandem_linalg.h"
#include "../../src/dense/dense_internal.h"

namespace {

using Matrix = std::vector<double>;  // row-major (hi, lo) pairs, or plain binary64

// The textbook right-looking elimination with the pivot rule of
// tandem_getrf: the reference the blocked binary64 LU must equal bit for bit
// (products kept apart from the subtractions under any contraction flags).
int naive_lu(size_t n, Matrix& a, std::vector<int64_t>& ipiv) {
    int info = 0;
    for (size_t j = 0; j < n; ++j) {
        size_t p = j;
        double best = std::fabs(a[j * n + j]);
        for (size_t i = j + 1; i < n; ++i)
            if (std::fabs(a[i * n + j]) > best) best = std::fabs(a[(p = i) * n + j]);
        ipiv[j] = int64_t(p);
        for (size_t c = 0; c < n; ++c) std::swap(a[j * n + c], a[p * n + c]);
        const double piv = a[j * n + j];
        if (piv == 0.0) {
            if (!info) info = int(j + 1);
            continue;
        }
        for (size_t i = j + 1; i < n; ++i) {
            const double l = a[i * n + j] / piv;
            a[i * n + j] = l;
            for (size_t c = j + 1; c < n; ++c)
                a[i * n + c] = a[i * n + c] - _tandem_rounded(l * a[j * n + c]);
        }
    }
    return info;
}

// Random binary64 matrix with rows and columns scaled by 2^+-8 (pivoting
// and every tile shape meet values of different size), a few exact zeros
// off the diagonal.
Matrix random64(size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> rs(n), cs(n);
    for (size_t i = 0; i < n; ++i) {
        rs[i] = std::ldexp(1.0, int(rng() % 17) - 8);
        cs[i] = std::ldexp(1.0, int(rng() % 17) - 8);
    }
    Matrix a(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) a[i * n + j] = (i != j && rng() % 11 == 0) ? 0.0 : d(rng) * rs[i] * cs[j];
    return a;
}

// A = Q1 diag(s) Q2^T, Q1 and Q2 orthogonal to double-double precision (the
// Q of tandem_geqrf), s geometric from 1 to 1/kappa.
Matrix conditioned(size_t n, double kappa, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    auto orth = [&] {
        Matrix q(2 * n * n), tau(2 * n);
        for (size_t k = 0; k < n * n; ++k) q[2 * k] = g(rng), q[2 * k + 1] = 0.0;
        tandem_geqrf(n, n, q.data(), n, tau.data());
        tandem_orgqr(n, n, n, q.data(), n, tau.data());
        return q;
    };
    Matrix q1 = orth(), q2 = orth();
    for (size_t j = 0; j < n; ++j) {
        const tandem s = tandem_from_double(std::pow(kappa, -double(j) / double(n - 1)));
        for (size_t i = 0; i < n; ++i) {
            tandem v = tandem_mul(s, _mm_loadu_pd(&q1[2 * (i * n + j)]));
            _mm_storeu_pd(&q1[2 * (i * n + j)], v);
        }
    }
    Matrix a(2 * n * n);
    const double one[2] = {1, 0}, zero[2] = {0, 0};
    tandem_dense_gemm(TANDEM_NO_TRANS, TANDEM_TRANS, n, n, n, one, q1.data(), ptrdiff_t(n) * 16, 16,
                      q2.data(), ptrdiff_t(n) * 16, 16, zero, a.data(), ptrdiff_t(n) * 16, 16);
    return a;
}

// Bits of the pairs x against the exact solution of the stored system
// (Gaussian elimination in MPFR at 500 bits): -log2(max|x - x*| / max|x*|).
double bits_vs_mpfr(size_t n, const Matrix& a, const Matrix& b, const Matrix& x) {
    const mpfr_prec_t prec = 500;
    std::vector<mpfr_t> m(n * (n + 1));
    for (auto& v : m) mpfr_init2(v, prec);
    auto at = [&](size_t i, size_t j) -> mpfr_t& { return m[i * (n + 1) + j]; };
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            mpfr_set_d(at(i, j), a[2 * (i * n + j)], MPFR_RNDN);
            mpfr_add_d(at(i, j), at(i, j), a[2 * (i * n + j) + 1], MPFR_RNDN);
        }
        mpfr_set_d(at(i, n), b[2 * i], MPFR_RNDN);
        mpfr_add_d(at(i, n), at(i, n), b[2 * i + 1], MPFR_RNDN);
    }
    mpfr_t t;
    mpfr_init2(t, prec);
    for (size_t j = 0; j < n; ++j) {
        size_t p = j;
        for (size_t i = j + 1; i < n; ++i)
            if (mpfr_cmpabs(at(i, j), at(p, j)) > 0) p = i;
        for (size_t c = 0; c <= n; ++c) mpfr_swap(at(j, c), at(p, c));
        for (size_t i = j + 1; i < n; ++i) {
            mpfr_div(t, at(i, j), at(j, j), MPFR_RNDN);
            for (size_t c = j + 1; c <= n; ++c) {
                mpfr_t u;
                mpfr_init2(u, prec);
                mpfr_mul(u, t, at(j, c), MPFR_RNDN);
                mpfr_sub(at(i, c), at(i, c), u, MPFR_RNDN);
                mpfr_clear(u);
            }
        }
    }
    for (size_t i = n; i-- > 0;) {
        for (size_t c = i + 1; c < n; ++c) {
            mpfr_mul(t, at(i, c), at(c, n), MPFR_RNDN);
            mpfr_sub(at(i, n), at(i, n), t, MPFR_RNDN);
        }
        mpfr_div(at(i, n), at(i, n), at(i, i), MPFR_RNDN);
    }
    double err = 0, big = 0;
    for (size_t i = 0; i < n; ++i) {
        mpfr_set_d(t, x[2 * i], MPFR_RNDN);
        mpfr_add_d(t, t, x[2 * i + 1], MPFR_RNDN);
        mpfr_sub(t, t, at(i, n), MPFR_RNDN);
        err = std::max(err, std::fabs(mpfr_get_d(t, MPFR_RNDN)));
        big = std::max(big, std::fabs(mpfr_get_d(at(i, n), MPFR_RNDN)));
    }
    mpfr_clear(t);
    for (auto& v : m) mpfr_clear(v);
    return err == 0 ? 200.0 : -std::log2(err / big);
}

Matrix pairs_of(const Matrix& hi) {
    Matrix p(2 * hi.size(), 0.0);
    for (size_t k = 0; k < hi.size(); ++k) p[2 * k] = hi[k];
    return p;
}

struct IsaGuard {
    tandem_dense_isa saved = tandem_dense_get_isa();
    ~IsaGuard() {
        tandem_dense_set_isa(saved);
        tandem_dense_set_num_threads(0);
        tandem_dense::set_work_thresholds(4194304.0, 2097152.0);
    }
};

// Every instruction set the processor has (the AVX2 tile kernel also where
// FMA is available), and five threads on small work, give the bits of the
// unblocked elimination; so do the refined solutions (the four-lane
// residual on two SSE2 registers or one AVX2 register).
TEST(Gesv, BinaryLuHasTheBitsOfTheUnblockedEliminationOnEveryIsaAndThreadCount) {
    IsaGuard guard;
    const size_t sizes[] = {1, 2, 7, 17, 33, 100, 301};
    std::vector<tandem_dense_isa> isas;
    for (tandem_dense_isa isa : {TANDEM_DENSE_SSE2, TANDEM_DENSE_AVX2, TANDEM_DENSE_AVX2_FMA})
        if (tandem_dense_isa_available(isa)) isas.push_back(isa);
    for (size_t n : sizes) {
        const Matrix a = random64(n, unsigned(n));
        Matrix ref = a;
        std::vector<int64_t> ref_piv(n);
        const int ref_info = naive_lu(n, ref, ref_piv);
        const Matrix ad = pairs_of(a);
        Matrix b(2 * n * 3);
        for (size_t k = 0; k < b.size(); k += 2) b[k] = double(k % 7) - 3.0;
        Matrix x_ref;
        for (int threads : {1, 5}) {
            if (threads > 1) {
                tandem_dense::set_work_thresholds(1.0, 1.0);
                tandem_dense_set_num_threads(threads);
            }
            for (tandem_dense_isa isa : isas) {
                ASSERT_EQ(tandem_dense_set_isa(isa), 0);
                Matrix lu = a;
                std::vector<int64_t> piv(n);
                EXPECT_EQ(tandem_dgetrf64(n, lu.data(), n, piv.data()), ref_info);
                EXPECT_EQ(std::memcmp(lu.data(), ref.data(), n * n * 8), 0)
                    << "n=" << n << " isa=" << isa << " threads=" << threads;
                EXPECT_EQ(piv, ref_piv);
                Matrix x = b;
                ASSERT_EQ(tandem_gesv(n, 3, ad.data(), n, x.data(), 3, nullptr, nullptr), 0);
                if (x_ref.empty()) x_ref = x;
                EXPECT_EQ(std::memcmp(x.data(), x_ref.data(), x.size() * 8), 0)
                    << "n=" << n << " isa=" << isa << " threads=" << threads;
            }
        }
        tandem_dense_set_num_threads(0);
        tandem_dense::set_work_thresholds(4194304.0, 2097152.0);
    }
}

// Forward accuracy against the exact solution: the refinement reaches
// double-double accuracy whatever the condition up to 1e14 (the
// double-double LU alone keeps about 106 - log2(cond) bits); at cond 1e25
// the fallback runs, with the bits of tandem_getrf + tandem_getrs. Each
// column's bits do not depend on the other columns.
TEST(Gesv, RefinedAccuracyAndFallback) {
    const size_t n = 60;
    // expect: 0 refined, 1 fallback, 2 either (near the edge of convergence:
    // whichever path ran, its own promise must hold).
    struct Case {
        double kappa, min_bits;
        int expect;
    };
    for (const Case& c : {Case{1e2, 104, 0}, Case{1e10, 100, 0}, Case{1e15, 100, 2},
                          Case{1e16, 100, 2}, Case{1e25, 0, 1}}) {
        const Matrix a = conditioned(n, c.kappa, 5);
        std::mt19937_64 rng(9);
        std::normal_distribution<double> g;
        Matrix b(2 * n * 2, 0.0);
        for (size_t i = 0; i < n; ++i) b[4 * i] = g(rng), b[4 * i + 2] = double(i % 5) - 2.0;
        Matrix x = b;
        int steps = -1;
        size_t fb = 99;
        ASSERT_EQ(tandem_gesv(n, 2, a.data(), n, x.data(), 2, &steps, &fb), 0);
        if (c.expect != 2) EXPECT_EQ(fb, c.expect ? 2u : 0u) << c.kappa;
        Matrix x0(2 * n), b0(2 * n);
        for (size_t i = 0; i < n; ++i)
            for (int h = 0; h < 2; ++h) x0[2 * i + h] = x[4 * i + h], b0[2 * i + h] = b[4 * i + h];
        Matrix alone = b0;
        size_t fb0 = 99;
        ASSERT_EQ(tandem_gesv(n, 1, a.data(), n, alone.data(), 1, nullptr, &fb0), 0);
        EXPECT_EQ(std::memcmp(alone.data(), x0.data(), x0.size() * 8), 0) << c.kappa;
        if (fb0) {
            Matrix lu = a, y = b0;
            std::vector<int64_t> piv(n);
            ASSERT_EQ(tandem_getrf(n, lu.data(), n, piv.data()), 0);
            tandem_getrs(n, 1, lu.data(), n, piv.data(), y.data(), 1);
            EXPECT_EQ(std::memcmp(y.data(), x0.data(), x0.size() * 8), 0) << c.kappa;
        } else {
            EXPECT_GE(steps, 2);
            const double bits = bits_vs_mpfr(n, a, b0, x0);
            EXPECT_GE(bits, c.min_bits) << "kappa=" << c.kappa;
        }
    }
}

// Singular systems (the fallback's tandem_getrf reports the zero pivot; b is
// not written), a matrix singular only in its high parts (the binary64 LU
// meets a zero pivot, the double-double LU solves), non-finite entries (the
// column falls back and gives NaNs; the other columns are refined), empty
// shapes.
TEST(Gesv, SingularNonFiniteAndEmpty) {
    {
        Matrix a = pairs_of({1, 2, 2, 4}), b = pairs_of({1, 1});
        const Matrix b0 = b;
        size_t fb = 0;
        EXPECT_EQ(tandem_gesv(2, 1, a.data(), 2, b.data(), 1, nullptr, &fb), 2);
        EXPECT_EQ(b, b0);
        Matrix z(8, 0.0);
        EXPECT_EQ(tandem_gesv(2, 0, z.data(), 2, b.data(), 1, nullptr, nullptr), 1);
    }
    {
        // [[1, 1], [1, 1 + 2^-60]] x = [2, 2 + 2^-60]: x = [1, 1].
        Matrix a = pairs_of({1, 1, 1, 1}), b = pairs_of({2, 2});
        a[7] = 0x1p-60;
        b[3] = 0x1p-60;
        size_t fb = 0;
        ASSERT_EQ(tandem_gesv(2, 1, a.data(), 2, b.data(), 1, nullptr, &fb), 0);
        EXPECT_EQ(fb, 1u);
        EXPECT_EQ(b, pairs_of({1, 1}));
    }
    {
        const size_t n = 20;
        Matrix a = pairs_of(random64(n, 3));
        Matrix b(2 * n * 2, 0.0);
        for (size_t i = 0; i < n; ++i) b[4 * i] = 1.0, b[4 * i + 2] = 1.0;
        b[2] = INFINITY;  // column 1
        size_t fb = 0;
        ASSERT_EQ(tandem_gesv(n, 2, a.data(), n, b.data(), 2, nullptr, &fb), 0);
        EXPECT_EQ(fb, 1u);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_TRUE(std::isfinite(b[4 * i])) << i;
            EXPECT_TRUE(std::isnan(b[4 * i + 2])) << i;
        }
        a[2 * 45] = NAN;
        for (size_t i = 0; i < n; ++i) b[4 * i] = 1.0, b[4 * i + 2] = 1.0;
        ASSERT_EQ(tandem_gesv(n, 2, a.data(), n, b.data(), 2, nullptr, &fb), 0);
        EXPECT_EQ(fb, 2u);
        for (size_t i = 0; i < 2 * n; ++i) EXPECT_TRUE(std::isnan(b[2 * i])) << i;
    }
    EXPECT_EQ(tandem_gesv(0, 3, nullptr, 1, nullptr, 3, nullptr, nullptr), 0);
}

}  // namespace
