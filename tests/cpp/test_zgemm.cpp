// tandem_dense_zgemm: bit-exact agreement with a plain loop in the order the
// header documents (shapes, transposes, conjugations, strides, complex alpha
// and beta), the same bits on every micro-kernel and thread count, and exact
// products of small complex integers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "mpfr_ref.h"
#include "tandem/tandem_complex.h"
#include "tandem/tandem_dense.h"
#include "test_support.h"
#include "../../src/dense/dense_internal.h"

namespace {

using tt::bits;

// One real plane sum in the order of tandem_dense.h, written out plainly (as
// test_dense.cpp does for gemm): groups of 4 terms into (S, s), the group
// sums into four totals, (T0 + T1) + (T2 + T3). Finite operands whose partial
// products do not underflow.
tandem plane_sum(size_t K, const double* x, ptrdiff_t xs, const double* y, ptrdiff_t ys) {
    double S = 0.0, s = 0.0;
    tandem T[4];
    for (tandem& t : T) t = tandem_from_hi_lo(0.0, 0.0);
    auto end_group = [&](size_t g) {
        const double h = S + s;
        s = s - (h - S);
        S = h;
        T[g % 4] = tandem_add(T[g % 4], tandem_from_hi_lo(S, s));
        S = s = 0.0;
    };
    for (size_t k = 0; k < K; ++k) {
        const double xh = x[k * xs], xl = x[k * xs + 1], yh = y[k * ys], yl = y[k * ys + 1];
        const double p = _tandem_rounded(xh * yh);
        const double e = tandem_exact_mul_err(xh, yh, p);
        const double q = e + (_tandem_rounded(xh * yl) + _tandem_rounded(xl * yh));
        const double s1 = S + p;
        const double v = s1 - S;
        const double t = (S - (s1 - v)) + (p - v);
        S = s1;
        s = s + (t + q);
        if (k % 4 == 3) end_group(k / 4);
    }
    if (K % 4 != 0) end_group(K / 4);
    return tandem_add(tandem_add(T[0], T[1]), tandem_add(T[2], T[3]));
}

// A row-major complex matrix, element (i, j) at 4*(i*cols + j): re.hi, re.lo,
// im.hi, im.lo.
struct CMat {
    size_t rows, cols;
    std::vector<double> d;
    CMat(size_t r, size_t c) : rows(r), cols(c), d(4 * r * c, 0.0) {}
    // By pointer arithmetic: an empty matrix (k = 0) has no element to bind.
    double* at(size_t i, size_t j) { return d.data() + 4 * (i * cols + j); }
    const double* at(size_t i, size_t j) const { return d.data() + 4 * (i * cols + j); }
    ptrdiff_t rs() const { return ptrdiff_t(32 * cols); }
};

CMat random_cmat(size_t r, size_t c, uint64_t seed, int emin = -3, int emax = 3) {
    tt::PairGen g(seed);
    CMat m(r, c);
    for (size_t i = 0; i < 2 * r * c; ++i) {
        const tandem v = g(emin, emax);
        m.d[2 * i] = _tandem_hi(v);
        m.d[2 * i + 1] = _tandem_lo(v);
    }
    return m;
}

tandem_complex get(const double* p) {
    return {tandem_from_hi_lo(p[0], p[1]), tandem_from_hi_lo(p[2], p[3])};
}
void put(double* p, tandem_complex z) {
    p[0] = _tandem_hi(z.real), p[1] = _tandem_lo(z.real);
    p[2] = _tandem_hi(z.imag), p[3] = _tandem_lo(z.imag);
}

// The documented steps for one element: the four plane sums of row i of
// op(A) and column j of op(B), joined by gemm's scaling (alpha +-1, beta 1),
// then complex alpha and beta.
struct Op {
    tandem_trans ta, tb;
    int ca, cb;
};

tandem_complex reference_element(const Op& op, size_t i, size_t j, size_t K, const CMat& A,
                                 const CMat& B, const double* alpha, const double* beta,
                                 const double* c_old) {
    // Element (i, k) of op(A) is A(i, k) or A(k, i): the row of op(A) as a
    // base and a stride in doubles.
    const double* a = op.ta ? A.at(0, i) : A.at(i, 0);
    const ptrdiff_t as = op.ta ? ptrdiff_t(4 * A.cols) : 4;
    const double* b = op.tb ? B.at(j, 0) : B.at(0, j);
    const ptrdiff_t bs = op.tb ? 4 : ptrdiff_t(4 * B.cols);
    const tandem rr = plane_sum(K, a, as, b, bs), ii = plane_sum(K, a + 2, as, b + 2, bs);
    const tandem ri = plane_sum(K, a, as, b + 2, bs), ir = plane_sum(K, a + 2, as, b, bs);
    const tandem one = tandem_from_hi_lo(1.0, 0.0), minus = tandem_from_hi_lo(-1.0, 0.0);
    const int sa = op.ca ? -1 : 1, sb = op.cb ? -1 : 1;
    auto scaled = [&](int s, tandem v) { return s > 0 ? v : tandem_mul(minus, v); };
    const tandem re = tandem_add(scaled(-sa * sb, ii), tandem_mul(one, rr));
    const tandem im = tandem_add(scaled(sa, ir), tandem_mul(one, scaled(sb, ri)));
    tandem_complex v{re, im};
    if (alpha) v = tandem_complex_mul(get(alpha), v);
    if (beta) v = tandem_complex_add(v, tandem_complex_mul(get(beta), get(c_old)));
    return v;
}

::testing::AssertionResult same_bits(const CMat& a, const CMat& b) {
    for (size_t i = 0; i < a.d.size(); ++i)
        if (bits(a.d[i]) != bits(b.d[i]))
            return ::testing::AssertionFailure() << "element " << i / 4 << " part " << i % 4 << ": "
                                                 << a.d[i] << " vs " << b.d[i];
    return ::testing::AssertionSuccess();
}

CMat zgemm(const Op& op, size_t m, size_t n, size_t k, const CMat& A, const CMat& B,
           const double* alpha = nullptr, const double* beta = nullptr, const CMat* C0 = nullptr) {
    CMat C = C0 ? *C0 : CMat(m, n);
    tandem_dense_zgemm(op.ta, op.tb, op.ca, op.cb, m, n, k, alpha, A.d.data(), A.rs(), 32,
                       B.d.data(), B.rs(), 32, beta, C.d.data(), C.rs(), 32);
    return C;
}

CMat reference(const Op& op, size_t m, size_t n, size_t k, const CMat& A, const CMat& B,
               const double* alpha = nullptr, const double* beta = nullptr,
               const CMat* C0 = nullptr) {
    CMat C(m, n);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j)
            put(C.at(i, j),
                reference_element(op, i, j, k, A, B, alpha, beta, C0 ? C0->at(i, j) : nullptr));
    return C;
}

TEST(DenseZgemm, ShapesTransposesConjugationsMatchThePlainLoop) {
    struct Shape {
        size_t m, n, k;
    };
    for (Shape s : {Shape{1, 1, 1}, Shape{3, 5, 7}, Shape{17, 9, 33}, Shape{6, 4, 0},
                    Shape{40, 31, 261}})
        for (int ta = 0; ta < 2; ++ta)
            for (int tb = 0; tb < 2; ++tb)
                for (int conj = 0; conj < 4; ++conj) {
                    const Op op{tandem_trans(ta), tandem_trans(tb), conj & 1, conj >> 1};
                    const CMat A = ta ? random_cmat(s.k, s.m, 11 + s.m) : random_cmat(s.m, s.k, 11 + s.m);
                    const CMat B = tb ? random_cmat(s.n, s.k, 12 + s.n) : random_cmat(s.k, s.n, 12 + s.n);
                    ASSERT_TRUE(same_bits(zgemm(op, s.m, s.n, s.k, A, B), reference(op, s.m, s.n, s.k, A, B)))
                        << s.m << "x" << s.n << "x" << s.k << " trans " << ta << tb << " conj " << conj;
                }
}

TEST(DenseZgemm, ComplexAlphaAndBeta) {
    const size_t m = 7, n = 6, k = 13;
    const CMat A = random_cmat(m, k, 31), B = random_cmat(k, n, 32), C0 = random_cmat(m, n, 33);
    const double alpha[4] = {0.75, 0x1p-60, -1.25, 0.0}, beta[4] = {-0.5, 0.0, 2.0, -0x1p-58};
    const double one[4] = {1.0, 0.0, 0.0, 0.0}, zero[4] = {0.0, 0.0, 0.0, 0.0};
    const Op op{TANDEM_NO_TRANS, TANDEM_TRANS, 1, 0};
    const CMat Bt = random_cmat(n, k, 34);
    EXPECT_TRUE(same_bits(zgemm(op, m, n, k, A, Bt, alpha, beta, &C0),
                          reference(op, m, n, k, A, Bt, alpha, beta, &C0)));
    EXPECT_TRUE(same_bits(zgemm(op, m, n, k, A, Bt, alpha, nullptr, &C0),
                          reference(op, m, n, k, A, Bt, alpha, nullptr, nullptr)));
    // alpha 1 and beta 0 given explicitly are the null ones; beta 0 ignores
    // C, NaNs included.
    CMat nan_c(m, n);
    for (double& v : nan_c.d) v = NAN;
    const Op plain{TANDEM_NO_TRANS, TANDEM_NO_TRANS, 0, 0};
    EXPECT_TRUE(same_bits(zgemm(plain, m, n, k, A, B, one, zero, &nan_c), zgemm(plain, m, n, k, A, B)));
}

TEST(DenseZgemm, StridedAndReversedViews) {
    // Every other column of a wider matrix (column stride 64), rows reversed
    // (negative row stride) for the output.
    const size_t m = 5, n = 4, k = 9;
    const CMat Aw = random_cmat(m, 2 * k, 41), B = random_cmat(k, n, 42);
    CMat A(m, k);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < k; ++j)
            for (int p = 0; p < 4; ++p) A.at(i, j)[p] = Aw.at(i, 2 * j)[p];
    const Op op{TANDEM_NO_TRANS, TANDEM_NO_TRANS, 0, 0};
    CMat C(m, n);
    tandem_dense_zgemm(op.ta, op.tb, 0, 0, m, n, k, nullptr, Aw.d.data(), Aw.rs(), 64, B.d.data(),
                       B.rs(), 32, nullptr, C.at(m - 1, 0), -C.rs(), 32);
    const CMat want = reference(op, m, n, k, A, B);
    CMat got(m, n);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j)
            for (int p = 0; p < 4; ++p) got.at(i, j)[p] = C.at(m - 1 - i, j)[p];
    EXPECT_TRUE(same_bits(got, want));
}

TEST(DenseZgemm, SameBitsOnEveryKernelAndThreadCount) {
    const tandem_dense_isa keep = tandem_dense_get_isa();
    tandem_dense::set_work_thresholds(0.0, 1.0);  // every product on all the threads asked for
    const size_t m = 37, n = 45, k = 300;
    CMat A = random_cmat(m, k, 51, -40, 40), B = random_cmat(k, n, 52, -40, 40);
    A.at(3, 5)[0] = INFINITY;
    A.at(3, 5)[1] = 0.0;
    B.at(7, 2)[2] = NAN;
    const Op op{TANDEM_NO_TRANS, TANDEM_TRANS, 0, 1};
    const CMat Bt = random_cmat(n, k, 53, -40, 40);
    tandem_dense_set_isa(TANDEM_DENSE_SSE2);
    tandem_dense_set_num_threads(1);
    const CMat want = zgemm(op, m, n, k, A, Bt);
    for (tandem_dense_isa isa : {TANDEM_DENSE_SSE2, TANDEM_DENSE_AVX2, TANDEM_DENSE_AVX2_FMA}) {
        if (!tandem_dense_isa_available(isa)) continue;
        for (int t : {1, 2, 3, 8}) {
            ASSERT_EQ(tandem_dense_set_isa(isa), 0);
            tandem_dense_set_num_threads(t);
            ASSERT_TRUE(same_bits(zgemm(op, m, n, k, A, Bt), want)) << "isa " << isa << " threads " << t;
        }
    }
    tandem_dense_set_isa(keep);
    tandem_dense_set_num_threads(0);
    tandem_dense::set_work_thresholds(4194304.0, 2097152.0);
}

TEST(DenseZgemm, SmallComplexIntegersAreExact) {
    // Products and sums of integers below 2^20 are exact at every step.
    const size_t m = 6, n = 5, k = 11;
    std::vector<std::complex<long long>> a(m * k), b(k * n);
    CMat A(m, k), B(k, n);
    long long seed = 7;
    auto next = [&seed] { return (seed = (seed * 1103515245 + 12345) % 2147483648LL) % 2001 - 1000; };
    for (size_t i = 0; i < m * k; ++i) {
        a[i] = {next(), next()};
        put(&A.d[4 * i], {tandem_from_double(double(a[i].real())), tandem_from_double(double(a[i].imag()))});
    }
    for (size_t i = 0; i < k * n; ++i) {
        b[i] = {next(), next()};
        put(&B.d[4 * i], {tandem_from_double(double(b[i].real())), tandem_from_double(double(b[i].imag()))});
    }
    for (int conj = 0; conj < 2; ++conj) {
        const CMat C = zgemm(Op{TANDEM_NO_TRANS, TANDEM_NO_TRANS, conj, 0}, m, n, k, A, B);
        for (size_t i = 0; i < m; ++i)
            for (size_t j = 0; j < n; ++j) {
                std::complex<long long> s = 0;
                for (size_t l = 0; l < k; ++l) s += (conj ? std::conj(a[i * k + l]) : a[i * k + l]) * b[l * n + j];
                EXPECT_EQ(C.at(i, j)[0], double(s.real()));
                EXPECT_EQ(C.at(i, j)[1], 0.0);
                EXPECT_EQ(C.at(i, j)[2], double(s.imag()));
                EXPECT_EQ(C.at(i, j)[3], 0.0);
            }
    }
}

}  // namespace
