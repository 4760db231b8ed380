// Factorizations (getrf, getrs, potrf, geqrf, orgqr, syev, gesvd): backward
// errors in units of n * 2^-104 * |A| (residuals formed in double-double by
// the dense kernels, whose own error is below 2^-105 of the bound), exact
// solutions of integer systems, info codes, special values, and bits that do
// not depend on the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <array>
#include <random>
#include <vector>

#include "tandem/tandem.h"
#include "tandem/tandem_dense.h"
#include "tandem/tandem_linalg.h"
#include "../../src/dense/dense_internal.h"
#include "../../src/dense/linalg_internal.h"

namespace {

using Matrix = std::vector<double>;  // row-major (hi, lo) pairs

constexpr double kU = 0x1p-104;

Matrix random_matrix(size_t m, size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    Matrix a(2 * m * n);
    for (size_t k = 0; k < m * n; ++k) {
        a[2 * k] = d(rng);
        // A low part below half an ulp of the high part: a normalised pair.
        a[2 * k + 1] = a[2 * k] * 0x1p-54 * d(rng);
    }
    return a;
}

// C = alpha A B (+ beta C), row-major with the natural leading dimensions.
Matrix mul(const Matrix& a, const Matrix& b, size_t m, size_t k, size_t n, bool ta = false,
           bool tb = false) {
    Matrix c(2 * m * n, 0.0);
    const double one[2] = {1, 0}, zero[2] = {0, 0};
    const ptrdiff_t E = 16;
    tandem_dense_gemm(ta ? TANDEM_TRANS : TANDEM_NO_TRANS, tb ? TANDEM_TRANS : TANDEM_NO_TRANS, m,
                      n, k, one, a.data(), ptrdiff_t(ta ? m : k) * E, E, b.data(),
                      ptrdiff_t(tb ? k : n) * E, E, zero, c.data(), ptrdiff_t(n) * E, E);
    return c;
}

// max |x - y| over elements (differences in double-double, the high part).
double max_diff(const Matrix& x, const Matrix& y) {
    double r = 0;
    for (size_t k = 0; k < x.size() / 2; ++k) {
        tandem d = tandem_sub(_mm_loadu_pd(&x[2 * k]), _mm_loadu_pd(&y[2 * k]));
        r = std::max(r, std::fabs(_mm_cvtsd_f64(d)));
    }
    return r;
}

double max_abs(const Matrix& x) {
    double r = 0;
    for (size_t k = 0; k < x.size(); k += 2) r = std::max(r, std::fabs(x[k]));
    return r;
}

Matrix identity(size_t n) {
    Matrix a(2 * n * n, 0.0);
    for (size_t i = 0; i < n; ++i) a[2 * (i * n + i)] = 1;
    return a;
}

// Splits getrf's output into L (unit lower) and U (upper).
void split_lu(const Matrix& lu, size_t n, Matrix* l, Matrix* u) {
    *l = identity(n);
    u->assign(2 * n * n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            Matrix& t = j < i ? *l : *u;
            t[2 * (i * n + j)] = lu[2 * (i * n + j)];
            t[2 * (i * n + j) + 1] = lu[2 * (i * n + j) + 1];
        }
}

void apply_pivots(Matrix* a, size_t n, size_t ncol, const std::vector<int64_t>& ipiv) {
    for (size_t k = 0; k < n; ++k)
        if (size_t(ipiv[k]) != k)
            for (size_t c = 0; c < 2 * ncol; ++c)
                std::swap((*a)[2 * k * ncol + c], (*a)[2 * size_t(ipiv[k]) * ncol + c]);
}

// The packed rotation and axpy (two elements per SSE2 step, four per AVX2
// step) have the bits of the scalar operations on every element: random pairs over the whole exponent
// range (subnormal products included), NaN, infinities, and factors beyond
// the split guard that send a step to the careful path.
TEST(Linalg, PackedRotationAndAxpyHaveTheScalarBits) {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> d(-1, 1);
    const double specials[] = {NAN, INFINITY, -INFINITY, 0.0, -0.0, 0x1p1020, 0x1p-1070, 7e299};
    for (int trial = 0; trial < 3000; ++trial) {
        const size_t m = 1 + rng() % 13;
        Matrix a(2 * m), b(2 * m);
        for (size_t k = 0; k < m; ++k) {
            const double e = trial % 3 ? 1.0 : std::ldexp(1.0, int(rng() % 2100) - 1075);
            a[2 * k] = d(rng) * e;
            a[2 * k + 1] = a[2 * k] * 0x1p-54 * d(rng);
            b[2 * k] = d(rng) * e;
            b[2 * k + 1] = b[2 * k] * 0x1p-54 * d(rng);
            if (rng() % 40 == 0) a[2 * k] = specials[rng() % 8], a[2 * k + 1] = 0;
            if (rng() % 40 == 0) b[2 * k] = specials[rng() % 8], b[2 * k + 1] = 0;
        }
        const double ch = d(rng), sh = d(rng);
        tandem c = tandem_from_hi_lo(ch, ch * 0x1p-55), s = tandem_from_hi_lo(sh, sh * 0x1p-56);
        if (trial % 7 == 0) c = tandem_from_double(0x1p1000);
        // Small coefficients (the fused path's underflow test), and zero.
        if (trial % 5 == 1) s = tandem_from_double(std::ldexp(sh, -int(rng() % 1070)));
        if (trial % 97 == 3) s = tandem_from_double(0.0);
        Matrix a2 = a, b2 = b;
        tandem_linalg::rotate_rows_sse2(a.data(), b.data(), m, c, s);
        for (size_t k = 0; k < m; ++k) tandem_linalg::rotate_pair(&a2[2 * k], &b2[2 * k], c, s);
        ASSERT_EQ(std::memcmp(a.data(), a2.data(), 16 * m), 0) << trial;
        ASSERT_EQ(std::memcmp(b.data(), b2.data(), 16 * m), 0) << trial;
        // The AVX2 steps, without and with the fused product error.
        const tandem_dense_isa saved = tandem_dense_get_isa();
        for (tandem_dense_isa isa : {TANDEM_DENSE_AVX2, TANDEM_DENSE_AVX2_FMA}) {
            if (tandem_dense_set_isa(isa) != 0) continue;
            Matrix a3 = a, b3 = b, a4 = a, b4 = b;
            // The rotation of the input rows (a, b already rotated once above:
            // rotating them again checks the packed steps on rotated data too).
            tandem_linalg::rotate_rows_avx2(a3.data(), b3.data(), m, c, s);
            for (size_t k = 0; k < m; ++k) tandem_linalg::rotate_pair(&a4[2 * k], &b4[2 * k], c, s);
            ASSERT_EQ(std::memcmp(a3.data(), a4.data(), 16 * m), 0) << trial << " " << isa;
            ASSERT_EQ(std::memcmp(b3.data(), b4.data(), 16 * m), 0) << trial << " " << isa;
        }
        tandem_dense_set_isa(saved);
        // y += c x: the packed steps against tandem_dense_axpy.
        Matrix y1 = b, y2 = b, y3 = b;
        double cp[2];
        _mm_storeu_pd(cp, c);
        tandem_dense_axpy(m, cp, a.data(), 16, y1.data(), 16);
        tandem_linalg::axpy_sse2(m, c, a.data(), y2.data());
        ASSERT_EQ(std::memcmp(y1.data(), y2.data(), 16 * m), 0) << trial;
        for (tandem_dense_isa isa : {TANDEM_DENSE_AVX2, TANDEM_DENSE_AVX2_FMA}) {
            if (tandem_dense_set_isa(isa) != 0) continue;
            y3 = b;
            tandem_linalg::axpy_avx2(m, c, a.data(), y3.data());
            ASSERT_EQ(std::memcmp(y1.data(), y3.data(), 16 * m), 0) << trial << " " << isa;
        }
        tandem_dense_set_isa(saved);
    }
}

// Every factorization gives the same bits on each instruction set of the
// dense kernels (and so of the rotations) and on any number of threads (the
// work thresholds lowered so that even these small problems run threaded).
TEST(Linalg, BitsDoNotDependOnTheInstructionSetOrThreads) {
    const size_t n = 70;
    const Matrix a = random_matrix(n, n, 77);
    Matrix sym = a;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < i; ++j)
            for (int h = 0; h < 2; ++h) sym[2 * (j * n + i) + h] = sym[2 * (i * n + j) + h];
    auto run = [&] {
        std::vector<Matrix> out;
        Matrix lu = a;
        std::vector<int64_t> ipiv(n);
        tandem_getrf(n, lu.data(), n, ipiv.data());
        out.push_back(lu);
        Matrix q = a, tau(2 * n);
        tandem_geqrf(n, n, q.data(), n, tau.data());
        tandem_orgqr(n, n, n, q.data(), n, tau.data());
        out.push_back(q);
        Matrix v = sym, w(2 * n);
        tandem_syev(1, n, v.data(), n, w.data());
        out.push_back(v);
        out.push_back(w);
        Matrix f = a, s(2 * n), u(2 * n * n), vt(2 * n * n);
        tandem_gesvd(n, n, f.data(), n, s.data(), u.data(), n, vt.data(), n);
        out.push_back(u);
        out.push_back(vt);
        return out;
    };
    const tandem_dense_isa saved = tandem_dense_get_isa();
    ASSERT_EQ(tandem_dense_set_isa(TANDEM_DENSE_SSE2), 0);
    const std::vector<Matrix> ref = run();
    for (tandem_dense_isa isa : {TANDEM_DENSE_AVX2, TANDEM_DENSE_AVX2_FMA}) {
        if (tandem_dense_set_isa(isa) != 0) continue;
        const std::vector<Matrix> got = run();
        for (size_t k = 0; k < ref.size(); ++k)
            EXPECT_EQ(std::memcmp(ref[k].data(), got[k].data(), ref[k].size() * 8), 0) << isa << " " << k;
    }
    tandem_dense_set_isa(saved);
    tandem_dense::set_work_thresholds(1.0, 1.0);
    tandem_dense_set_num_threads(5);
    const std::vector<Matrix> threaded = run();
    tandem_dense_set_num_threads(0);
    tandem_dense::set_work_thresholds(4194304.0, 2097152.0);
    for (size_t k = 0; k < ref.size(); ++k)
        EXPECT_EQ(std::memcmp(ref[k].data(), threaded[k].data(), ref[k].size() * 8), 0) << k;
}

TEST(Linalg, GetrfBackwardErrorAndThreadIndependentBits) {
    for (size_t n : {1, 2, 5, 63, 64, 65, 130, 200}) {
        const Matrix a = random_matrix(n, n, 100 + n);
        Matrix lu = a;
        std::vector<int64_t> ipiv(n);
        tandem_dense_set_num_threads(1);
        ASSERT_EQ(tandem_getrf(n, lu.data(), n, ipiv.data()), 0) << n;
        Matrix lu4 = a;
        std::vector<int64_t> ipiv4(n);
        tandem_dense_set_num_threads(4);
        ASSERT_EQ(tandem_getrf(n, lu4.data(), n, ipiv4.data()), 0);
        tandem_dense_set_num_threads(0);
        EXPECT_EQ(std::memcmp(lu.data(), lu4.data(), lu.size() * 8), 0) << n;
        EXPECT_EQ(ipiv, ipiv4);
        Matrix l, u, pa = a;
        split_lu(lu, n, &l, &u);
        apply_pivots(&pa, n, n, ipiv);
        const double err = max_diff(mul(l, u, n, n, n), pa) / (double(n) * kU * max_abs(a));
        EXPECT_LT(err, 4.0) << "n=" << n;
    }
}

TEST(Linalg, GetrsSolvesIntegerSystemsAndBlocksAgree) {
    // A with small integer entries and an integer solution: b = A x is exact,
    // and the computed x is within cond(A) * n * 2^-104 of it.
    for (size_t n : {3, 64, 150}) {
        std::mt19937_64 rng(n);
        Matrix a(2 * n * n, 0.0), x(2 * n * 3, 0.0);
        for (size_t k = 0; k < n * n; ++k) a[2 * k] = double(int(rng() % 19) - 9);
        for (size_t i = 0; i < n; ++i) a[2 * (i * n + i)] += 40.0 * n;  // diagonally dominant
        for (size_t k = 0; k < n * 3; ++k) x[2 * k] = double(int(rng() % 2001) - 1000);
        Matrix b = mul(a, x, n, n, 3);
        Matrix lu = a;
        std::vector<int64_t> ipiv(n);
        ASSERT_EQ(tandem_getrf(n, lu.data(), n, ipiv.data()), 0);
        ASSERT_EQ(tandem_getrs(n, 3, lu.data(), n, ipiv.data(), b.data(), 3), 0);
        EXPECT_LT(max_diff(b, x), 1000.0 * 16 * n * kU) << n;
    }
}

TEST(Linalg, GetrfSingularAndSpecial) {
    struct Case {
        size_t n;
        std::vector<double> hi;
        int info;
    } cases[] = {
        {2, {1, 2, 2, 4}, 2},       // rank one: U(1,1) = 0 exactly
        {2, {0, 0, 0, 0}, 1},       // zero matrix
        {3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 3},  // rank two, exact in double-double
        {1, {0}, 1},
        {1, {-3}, 0},
    };
    for (const Case& c : cases) {
        Matrix a(2 * c.n * c.n, 0.0);
        for (size_t k = 0; k < c.n * c.n; ++k) a[2 * k] = c.hi[k];
        std::vector<int64_t> ipiv(c.n);
        EXPECT_EQ(tandem_getrf(c.n, a.data(), c.n, ipiv.data()), c.info) << c.n;
    }
    EXPECT_EQ(tandem_getrf(0, nullptr, 1, nullptr), 0);
    Matrix a = random_matrix(4, 4, 7);
    a[2 * 5] = NAN;
    std::vector<int64_t> ipiv(4);
    tandem_getrf(4, a.data(), 4, ipiv.data());  // no crash; NaN spreads
    EXPECT_TRUE(std::isnan(a[2 * 15]));
}

TEST(Linalg, PotrfBackwardErrorAndNotPositiveDefinite) {
    for (size_t n : {1, 3, 50, 129}) {
        Matrix b = random_matrix(n, n, 300 + n);
        Matrix a = mul(b, b, n, n, n, false, true);  // B B^T, symmetric to the bit
        for (size_t i = 0; i < n; ++i) a[2 * (i * n + i)] += 1.0;
        Matrix l = a;
        ASSERT_EQ(tandem_potrf(n, l.data(), n), 0) << n;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) l[2 * (i * n + j)] = l[2 * (i * n + j) + 1] = 0;
        const double err = max_diff(mul(l, l, n, n, n, false, true), a) / (n * kU * max_abs(a));
        EXPECT_LT(err, 4.0) << n;
    }
    Matrix a = {1, 0, 2, 0, 2, 0, 4, 0};  // [[1, 2], [2, 4]]: pivot 2 is exactly 0
    EXPECT_EQ(tandem_potrf(2, a.data(), 2), 2);
    Matrix neg = {-1, 0};
    EXPECT_EQ(tandem_potrf(1, neg.data(), 1), 1);
    Matrix nan = {NAN, 0};
    EXPECT_EQ(tandem_potrf(1, nan.data(), 1), 1);
}

TEST(Linalg, GeqrfOrgqrBackwardErrorAndOrthogonality) {
    // Shapes across the panels of 32 columns and the outer blocks of 64 (the
    // last one partial, wide and tall); the third entry zeroes columns 40 and
    // 70 (tau = 0 inside the second panel of an outer block).
    const size_t shapes[][3] = {{1, 1, 0},    {5, 3, 0},     {3, 5, 0},    {64, 64, 0},
                                {100, 40, 0}, {40, 100, 0},  {200, 150, 0}, {130, 200, 0},
                                {150, 100, 1}};
    for (auto& sh : shapes) {
        const size_t m = sh[0], n = sh[1], k = std::min(m, n);
        Matrix a = random_matrix(m, n, 500 + m * n);
        if (sh[2])
            for (size_t i = 0; i < m; ++i)
                for (size_t j : {40, 70}) a[2 * (i * n + j)] = a[2 * (i * n + j) + 1] = 0.0;
        Matrix f = a, tau(2 * k);
        ASSERT_EQ(tandem_geqrf(m, n, f.data(), n, tau.data()), 0);
        Matrix r(2 * k * n, 0.0), q(2 * m * k);
        for (size_t i = 0; i < k; ++i)
            for (size_t j = i; j < n; ++j) {
                r[2 * (i * n + j)] = f[2 * (i * n + j)];
                r[2 * (i * n + j) + 1] = f[2 * (i * n + j) + 1];
            }
        for (size_t i = 0; i < m; ++i)
            for (size_t j = 0; j < k; ++j) {
                q[2 * (i * k + j)] = f[2 * (i * n + j)];
                q[2 * (i * k + j) + 1] = f[2 * (i * n + j) + 1];
            }
        ASSERT_EQ(tandem_orgqr(m, k, k, q.data(), k, tau.data()), 0);
        const double scale = double(std::max(m, n)) * kU;
        EXPECT_LT(max_diff(mul(q, r, m, k, n), a) / (scale * max_abs(a)), 4.0) << m << "x" << n;
        EXPECT_LT(max_diff(mul(q, q, k, m, k, true, false), identity(k)) / scale, 4.0);
    }
}

TEST(Linalg, SyevResidualOrthogonalityOrder) {
    for (size_t n : {1, 2, 7, 40}) {
        Matrix b = random_matrix(n, n, 700 + n), a = b;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) {
                a[2 * (i * n + j)] = b[2 * (std::max(i, j) * n + std::min(i, j))];
                a[2 * (i * n + j) + 1] = b[2 * (std::max(i, j) * n + std::min(i, j)) + 1];
            }
        Matrix v = a, w(2 * n);
        ASSERT_EQ(tandem_syev(1, n, v.data(), n, w.data()), 0);
        Matrix vl = v;  // V diag(w)
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                _mm_storeu_pd(&vl[2 * (i * n + j)], tandem_mul(_mm_loadu_pd(&v[2 * (i * n + j)]),
                                                               _mm_loadu_pd(&w[2 * j])));
        const double scale = double(n) * kU;
        EXPECT_LT(max_diff(mul(a, v, n, n, n), vl) / (scale * max_abs(a)), 8.0) << n;
        EXPECT_LT(max_diff(mul(v, v, n, n, n, true, false), identity(n)) / scale, 8.0) << n;
        for (size_t j = 1; j < n; ++j) EXPECT_LE(w[2 * (j - 1)], w[2 * j]);
        Matrix w2(2 * n), a2 = a;
        ASSERT_EQ(tandem_syev(0, n, a2.data(), n, w2.data()), 0);
        EXPECT_EQ(std::memcmp(w.data(), w2.data(), w.size() * 8), 0);  // values alone: same bits
    }
    // Exact cases: diag(3, -1) gives (-1, 3); [[2, 1], [1, 2]] gives (1, 3).
    Matrix d = {3, 0, 0, 0, 0, 0, -1, 0}, w(4);
    ASSERT_EQ(tandem_syev(0, 2, d.data(), 2, w.data()), 0);
    EXPECT_EQ(w[0], -1.0);
    EXPECT_EQ(w[2], 3.0);
    Matrix e = {2, 0, 1, 0, 1, 0, 2, 0};
    ASSERT_EQ(tandem_syev(0, 2, e.data(), 2, w.data()), 0);
    EXPECT_NEAR(w[0], 1.0, 1e-30);
    EXPECT_NEAR(w[2], 3.0, 1e-30);
    Matrix nan = {1, 0, 0, 0, NAN, 0, 1, 0};
    EXPECT_EQ(tandem_syev(1, 2, nan.data(), 2, w.data()), 0);
    EXPECT_TRUE(std::isnan(w[0]) && std::isnan(w[2]));
}

using SvdFn = int (*)(size_t, size_t, double*, size_t, double*, double*, size_t, double*, size_t);

// Rank-deficient input (a rank-two product with a zero row) for both SVDs.
Matrix rank_two(size_t m, size_t n) {
    Matrix x = random_matrix(m, 2, 41), y = random_matrix(2, n, 42);
    Matrix a = mul(x, y, m, 2, n);
    for (size_t j = 0; j < 2 * n; ++j) a[j] = 0;
    return a;
}

TEST(Linalg, GesvdResidualOrthogonalityRank) {
  const size_t shapes[][2] = {{1, 1}, {2, 1}, {1, 3}, {6, 4}, {4, 6}, {30, 30}, {50, 20}, {20, 50}};
  for (SvdFn svd : {&tandem_gesvd, &tandem_gesvj}) {
    for (auto& sh : shapes) {
        const size_t m = sh[0], n = sh[1], k = std::min(m, n);
        const Matrix a = random_matrix(m, n, 900 + m * n);
        Matrix f = a, s(2 * k), u(2 * m * k), vt(2 * k * n);
        ASSERT_EQ(svd(m, n, f.data(), n, s.data(), u.data(), k, vt.data(), n), 0);
        Matrix us = u;
        for (size_t i = 0; i < m; ++i)
            for (size_t j = 0; j < k; ++j)
                _mm_storeu_pd(&us[2 * (i * k + j)], tandem_mul(_mm_loadu_pd(&u[2 * (i * k + j)]),
                                                               _mm_loadu_pd(&s[2 * j])));
        const double scale = double(std::max(m, n)) * kU;
        EXPECT_LT(max_diff(mul(us, vt, m, k, n), a) / (scale * max_abs(a)), 8.0) << m << "x" << n;
        EXPECT_LT(max_diff(mul(u, u, k, m, k, true, false), identity(k)) / scale, 8.0);
        EXPECT_LT(max_diff(mul(vt, vt, k, n, k, false, true), identity(k)) / scale, 8.0);
        for (size_t j = 1; j < k; ++j) EXPECT_GE(s[2 * (j - 1)], s[2 * j]);
        Matrix f2 = a, s2(2 * k);
        ASSERT_EQ(svd(m, n, f2.data(), n, s2.data(), nullptr, 0, nullptr, 0), 0);
        EXPECT_EQ(std::memcmp(s.data(), s2.data(), s.size() * 8), 0);
    }
    for (auto& sh : {std::array<size_t, 2>{12, 7}, std::array<size_t, 2>{7, 12}}) {
        const size_t m = sh[0], n = sh[1], k = std::min(m, n);
        Matrix a = rank_two(m, n), s(2 * k);
        ASSERT_EQ(svd(m, n, a.data(), n, s.data(), nullptr, 0, nullptr, 0), 0);
        EXPECT_GT(s[2], 0.1);
        EXPECT_LT(s[4], 16 * 12 * kU * s[0]) << m << "x" << n;
    }
    {
    // Rank one, entries huge (the power-of-two scaling keeps squares finite):
    // sigma = 2^600 * sqrt(1 + 4 + 4 + 16) = 5 * 2^600, then exactly 0.
    const double h = 0x1p600;
    Matrix r1 = {h, 0, 2 * h, 0, 2 * h, 0, 4 * h, 0}, s(4);
    ASSERT_EQ(svd(2, 2, r1.data(), 2, s.data(), nullptr, 0, nullptr, 0), 0);
    EXPECT_NEAR(s[0] / h, 5.0, 1e-30);
    EXPECT_LE(std::fabs(s[2]), 5 * h * 1e-31);
    Matrix inf = {INFINITY, 0, 1, 0}, s1(2);
    EXPECT_EQ(svd(1, 2, inf.data(), 2, s1.data(), nullptr, 0, nullptr, 0), 0);
    EXPECT_TRUE(std::isnan(s1[0]));
    }
  }
}

}  // namespace
