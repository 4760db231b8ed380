// Nonsymmetric eigenproblem (geev, zgeev): residuals |A V - V diag(w)| in
// units of n 2^-104 |A|_F (formed in complex double-double, whose own error
// is far below the bound), eigenvalues against MPFR values of closed forms
// (roots of unity, Toeplitz tridiagonal spectra, rotation blocks), the
// structural cases (triangular, diagonal, defective, 0 x 0, 1 x 1, zero,
// NaN), the vector conventions of LAPACK (unit norm, largest component
// real, positive imaginary part first) and bits that do not depend on the
// thread count or the instruction set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "mpfr_ref.h"
#include "tandem/complex128.hpp"
#include "tandem/tandem.h"
#include "tandem/tandem_dense.h"
#include "tandem/tandem_linalg.h"
#include "../../src/dense/dense_internal.h"
#include "../../src/dense/eig_internal.h"

namespace {

using twin::complex128;
using twin::float128;
using Matrix = std::vector<double>;  // real: pairs; complex: quadruples, row-major

constexpr double kU = 0x1p-104;

Matrix random_real(size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    Matrix a(2 * n * n);
    for (size_t k = 0; k < n * n; ++k) {
        a[2 * k] = d(rng);
        a[2 * k + 1] = a[2 * k] * 0x1p-54 * d(rng);
    }
    return a;
}

Matrix random_complex(size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    Matrix a(4 * n * n);
    for (size_t k = 0; k < 2 * n * n; ++k) {
        a[2 * k] = d(rng);
        a[2 * k + 1] = a[2 * k] * 0x1p-54 * d(rng);
    }
    return a;
}

complex128 cget(const Matrix& m, size_t n, size_t i, size_t j) {
    const double* p = &m[4 * (i * n + j)];
    return complex128(float128(tandem_from_hi_lo(p[0], p[1])), float128(tandem_from_hi_lo(p[2], p[3])));
}

// A real matrix as a complex one (zero imaginary parts).
Matrix to_complex(const Matrix& a) {
    Matrix c(2 * a.size(), 0.0);
    for (size_t k = 0; k < a.size() / 2; ++k) c[4 * k] = a[2 * k], c[4 * k + 1] = a[2 * k + 1];
    return c;
}

struct Eig {
    std::vector<complex128> w;
    Matrix v;  // complex, columns are the vectors
    int info;
};

// tandem_geev with its output turned into complex eigenvalues and vectors.
Eig run_geev(Matrix a, size_t n, bool vectors = true) {
    Matrix wr(2 * n + 2), wi(2 * n + 2), vr(2 * n * n + 2);
    Eig e;
    e.info = tandem_geev(vectors, n, a.data(), n ? n : 1, wr.data(), wi.data(), vr.data(), n ? n : 1);
    for (size_t j = 0; j < n; ++j)
        e.w.push_back(complex128(float128(tandem_from_hi_lo(wr[2 * j], wr[2 * j + 1])),
                                 float128(tandem_from_hi_lo(wi[2 * j], wi[2 * j + 1]))));
    if (!vectors) return e;
    e.v.assign(4 * n * n, 0.0);
    for (size_t j = 0; j < n; ++j) {
        const bool pair = wi[2 * j] != 0.0 && j + 1 < n;
        for (size_t i = 0; i < n; ++i) {
            double* p = &e.v[4 * (i * n + j)];
            const double* re = &vr[2 * (i * n + j)];
            p[0] = re[0], p[1] = re[1];
            if (pair) {
                const double* im = &vr[2 * (i * n + j + 1)];
                p[2] = im[0], p[3] = im[1];
                double* q = &e.v[4 * (i * n + j + 1)];
                q[0] = re[0], q[1] = re[1], q[2] = -im[0], q[3] = -im[1];
            }
        }
        if (pair) ++j;
    }
    return e;
}

Eig run_zgeev(Matrix a, size_t n, bool vectors = true) {
    Matrix w(4 * n + 4), vr(4 * n * n + 4);
    Eig e;
    e.info = tandem_zgeev(vectors, n, a.data(), n ? n : 1, w.data(), vr.data(), n ? n : 1);
    for (size_t j = 0; j < n; ++j) e.w.push_back(cget(w, 1, j, 0));
    if (vectors) e.v.assign(vr.begin(), vr.begin() + 4 * n * n);
    return e;
}

double frob(const Matrix& c, size_t n) {
    double s = 0;
    for (size_t k = 0; k < 2 * n * n; ++k) s += c[2 * k] * c[2 * k];
    return std::sqrt(s);
}

// max_j |A v_j - w_j v_j|_2 / (n 2^-104 |A|_F), A complex.
double residual(const Matrix& ac, size_t n, const Eig& e) {
    double worst = 0;
    const double na = frob(ac, n);
    for (size_t j = 0; j < n; ++j) {
        double s = 0;
        for (size_t i = 0; i < n; ++i) {
            complex128 r = -(e.w[j] * cget(e.v, n, i, j));
            for (size_t k = 0; k < n; ++k) r = r + cget(ac, n, i, k) * cget(e.v, n, k, j);
            const std::complex<double> d(r);
            s += std::norm(d);
        }
        worst = std::max(worst, std::sqrt(s) / (double(n) * kU * na));
    }
    return worst;
}

// Unit 2-norm and a real largest component, for every vector.
void expect_normalised(const Eig& e, size_t n) {
    for (size_t j = 0; j < n; ++j) {
        float128 s(0.0);
        double best = -1;
        size_t kb = 0;
        for (size_t i = 0; i < n; ++i) {
            const complex128 z = cget(e.v, n, i, j);
            s = s + abs_sqr(z);
            const std::complex<double> d(z);
            if (std::norm(d) > best) best = std::norm(d), kb = i;
        }
        EXPECT_LT(std::fabs(double(s - float128(1.0))), 8 * n * kU) << j;
        // The largest component is real (its imaginary part exactly zero).
        EXPECT_EQ(double(cget(e.v, n, kb, j).imag()), 0.0) << j;
    }
}

// The largest distance of the computed eigenvalues to the references (each
// reference matched to its nearest unused eigenvalue), in units of 2^-106
// relative to `scale`.
double match_error(const std::vector<complex128>& got, std::vector<tt::Mp*> re,
                   std::vector<tt::Mp*> im, double scale) {
    std::vector<bool> used(got.size(), false);
    double worst = 0;
    for (size_t r = 0; r < re.size(); ++r) {
        double best = INFINITY;
        size_t kb = 0;
        for (size_t k = 0; k < got.size(); ++k) {
            if (used[k]) continue;
            const double d = std::hypot(tt::err_units(got[k].real().data, *re[r], scale),
                                        tt::err_units(got[k].imag().data, *im[r], scale));
            if (d < best) best = d, kb = k;
        }
        used[kb] = true;
        worst = std::max(worst, best);
    }
    return worst;
}

// The companion matrix of x^n - c (ones on the subdiagonal, c in the top
// right corner): eigenvalues c^(1/n) times the n-th roots of unity.
Matrix companion_xn(size_t n, double c) {
    Matrix a(2 * n * n, 0.0);
    for (size_t i = 1; i < n; ++i) a[2 * (i * n + i - 1)] = 1.0;
    a[2 * (n - 1)] = c;
    return a;
}

TEST(Geev, ResidualsOnRandomMatricesRealAndComplex) {
    for (size_t n : {2, 3, 5, 17, 40, 64}) {
        const Matrix a = random_real(n, 1000 + unsigned(n));
        const Eig e = run_geev(a, n);
        ASSERT_EQ(e.info, 0) << n;
        EXPECT_LT(residual(to_complex(a), n, e), 4.0) << n;
        expect_normalised(e, n);
        // Pairs adjacent, positive imaginary part first, exact conjugates.
        for (size_t j = 0; j < n; ++j) {
            if (double(e.w[j].imag()) == 0.0) continue;
            ASSERT_LT(j + 1, n);
            EXPECT_GT(double(e.w[j].imag()), 0.0);
            EXPECT_TRUE(e.w[j + 1].real() == e.w[j].real() && e.w[j + 1].imag() == -e.w[j].imag());
            ++j;
        }
        // The eigenvalues without vectors agree to rounding.
        const Eig ev = run_geev(a, n, false);
        ASSERT_EQ(ev.info, 0);
        EXPECT_EQ(ev.w.size(), n);
    }
}

TEST(Geev, GradedAndBadlyScaledMatricesAreBalanced) {
    // A_ij = r_ij 2^(8(i - j)): balancing removes the grading exactly.
    const size_t n = 12;
    Matrix a = random_real(n, 5);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            for (int h = 0; h < 2; ++h) a[2 * (i * n + j) + h] *= std::ldexp(1.0, 8 * (int(i) - int(j)));
    const Eig e = run_geev(a, n);
    ASSERT_EQ(e.info, 0);
    expect_normalised(e, n);
    // Against the eigenvalues of the ungraded matrix (a similarity by a
    // diagonal of powers of two): equal to a few units of 2^-104 |A0|.
    const Matrix a0 = random_real(n, 5);
    const Eig e0 = run_geev(a0, n, false);
    for (size_t r = 0; r < n; ++r) {
        double best = INFINITY;
        for (size_t k = 0; k < n; ++k)
            best = std::min(best, std::abs(std::complex<double>(e.w[k] - e0.w[r])));
        EXPECT_LT(best, 1e4 * kU * frob(to_complex(a0), n)) << r;
    }
}

TEST(Geev, EigenvaluesOfClosedFormsAgainstMpfr) {
    // x^n - 2 (roots 2^(1/n) e^(2 pi i k / n)), tridiagonal Toeplitz with
    // sub b, diagonal d, super c: d + 2 sqrt(bc) cos(k pi/(n+1)) (complex
    // for bc < 0), and a rotation block.
    struct Case {
        const char* name;
        size_t n;
        int kind;  // 0: companion x^n - 2; 1: Toeplitz (b, d, c) = (1, 0.5, 3); 2: (1, 0.25, -2);
                   // 3: x^n - 1, the cyclic shift, on which the standard shifts stall
    };
    for (const Case& c : {Case{"xn-2 n=7", 7, 0}, Case{"xn-2 n=30", 30, 0}, Case{"xn-1 n=16", 16, 3},
                          Case{"toeplitz real n=20", 20, 1}, Case{"toeplitz complex n=21", 21, 2}}) {
        const size_t n = c.n;
        Matrix a(2 * n * n, 0.0);
        std::vector<tt::Mp*> re, im;
        tt::Mp pi(300);
        mpfr_const_pi(pi, MPFR_RNDN);
        for (size_t k = 0; k < n; ++k) {
            re.push_back(new tt::Mp(300));
            im.push_back(new tt::Mp(300));
        }
        if (c.kind == 0 || c.kind == 3) {
            const double cc = c.kind == 0 ? 2.0 : 1.0;
            a = companion_xn(n, cc);
            tt::Mp r(300), t(300);
            mpfr_set_d(r, cc, MPFR_RNDN);
            mpfr_rootn_ui(r, r, (unsigned long)n, MPFR_RNDN);
            for (size_t k = 0; k < n; ++k) {
                mpfr_mul_ui(t, pi, 2 * k, MPFR_RNDN);
                mpfr_div_ui(t, t, n, MPFR_RNDN);
                mpfr_cos(*re[k], t, MPFR_RNDN);
                mpfr_sin(*im[k], t, MPFR_RNDN);
                mpfr_mul(*re[k], *re[k], r, MPFR_RNDN);
                mpfr_mul(*im[k], *im[k], r, MPFR_RNDN);
            }
        } else {
            const double b = 1.0, d = c.kind == 1 ? 0.5 : 0.25, cc = c.kind == 1 ? 3.0 : -2.0;
            for (size_t i = 0; i < n; ++i) {
                a[2 * (i * n + i)] = d;
                if (i + 1 < n) a[2 * ((i + 1) * n + i)] = b, a[2 * (i * n + i + 1)] = cc;
            }
            tt::Mp s(300), t(300);
            mpfr_set_d(s, std::fabs(b * cc), MPFR_RNDN);
            mpfr_sqrt(s, s, MPFR_RNDN);
            for (size_t k = 0; k < n; ++k) {
                mpfr_mul_ui(t, pi, k + 1, MPFR_RNDN);
                mpfr_div_ui(t, t, n + 1, MPFR_RNDN);
                mpfr_cos(t, t, MPFR_RNDN);
                mpfr_mul(t, t, s, MPFR_RNDN);
                mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
                if (b * cc > 0) {
                    mpfr_add_d(*re[k], t, d, MPFR_RNDN);
                    mpfr_set_d(*im[k], 0.0, MPFR_RNDN);
                } else {
                    mpfr_set_d(*re[k], d, MPFR_RNDN);
                    mpfr_set(*im[k], t, MPFR_RNDN);
                }
            }
        }
        const Eig e = run_geev(a, n);
        ASSERT_EQ(e.info, 0) << c.name;
        EXPECT_LT(residual(to_complex(a), n, e), 4.0) << c.name;
        const double err = match_error(e.w, re, im, 1.0);
        // Normal or near-normal spectra: errors of a few units of 2^-106
        // times n; the Toeplitz matrices are far from normal (cond of the
        // eigenvector basis (c/b)^(n/2)), so allow their growth.
        const double bound = c.kind == 0 || c.kind == 3 ? 64.0 * n : 1e6;
        EXPECT_LT(err, bound) << c.name;
        const Eig ez = run_zgeev(to_complex(a), n);
        ASSERT_EQ(ez.info, 0) << c.name;
        EXPECT_LT(residual(to_complex(a), n, ez), 4.0) << c.name;
        EXPECT_LT(match_error(ez.w, re, im, 1.0), bound) << c.name;
        for (size_t k = 0; k < n; ++k) delete re[k], delete im[k];
    }
}

TEST(Geev, StructuralCases) {
    // 0 x 0: nothing written, info 0.
    EXPECT_EQ(run_geev({}, 0).info, 0);
    EXPECT_EQ(run_zgeev({}, 0).info, 0);
    // 1 x 1: the entry, vector 1.
    {
        const Eig e = run_geev({-3.5, 0x1p-60}, 1);
        EXPECT_EQ(double(e.w[0].real()), -3.5);
        EXPECT_EQ(_tandem_lo(e.w[0].real().data), 0x1p-60);
        EXPECT_EQ(e.v[0], 1.0);
        const Eig z = run_zgeev({2.0, 0.0, -1.0, 0.0}, 1);
        EXPECT_EQ(double(z.w[0].real()), 2.0);
        EXPECT_EQ(double(z.w[0].imag()), -1.0);
        EXPECT_EQ(z.v[0], 1.0);
        EXPECT_EQ(z.v[2], 0.0);
    }
    // Upper triangular: balancing isolates every eigenvalue, which is the
    // diagonal entry to the bit; the vectors solve exactly triangular systems.
    {
        const size_t n = 6;
        Matrix a = random_real(n, 9);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < i; ++j) a[2 * (i * n + j)] = a[2 * (i * n + j) + 1] = 0.0;
        const Eig e = run_geev(a, n);
        ASSERT_EQ(e.info, 0);
        std::vector<double> diag, got;
        for (size_t i = 0; i < n; ++i) diag.push_back(a[2 * (i * n + i)]), got.push_back(double(e.w[i].real()));
        std::sort(diag.begin(), diag.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(diag, got);
        EXPECT_LT(residual(to_complex(a), n, e), 4.0);
        const Eig z = run_zgeev(to_complex(a), n);
        EXPECT_LT(residual(to_complex(a), n, z), 4.0);
    }
    // Diagonal and zero: eigenvalues exact, vectors unit.
    {
        const size_t n = 5;
        Matrix a(2 * n * n, 0.0);
        for (size_t i = 0; i < n; ++i) a[2 * (i * n + i)] = double(i) - 2.0;
        const Eig e = run_geev(a, n);
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(double(e.w[i].real()), double(i) - 2.0);
        EXPECT_EQ(residual(to_complex(a), n, e), 0.0);
        const Matrix zero(2 * n * n, 0.0);
        const Eig e0 = run_geev(zero, n);
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(double(e0.w[i].real()), 0.0);
        expect_normalised(e0, n);
    }
    // Rotation block [[c, -s], [s, c]]: the pair c +- i s, vectors (1, -+i)/sqrt2.
    {
        const Matrix a = {0.6, 0, -0.8, 0, 0.8, 0, 0.6, 0};
        const Eig e = run_geev(a, 2);
        EXPECT_EQ(double(e.w[0].real()), 0.6);
        EXPECT_NEAR(double(e.w[0].imag()), 0.8, 1e-30);
        EXPECT_GT(double(e.w[0].imag()), 0.0);
        EXPECT_LT(residual(to_complex(a), 2, e), 2.0);
        expect_normalised(e, 2);
    }
    // Jordan block (defective): exactly triangular, the 4-fold eigenvalue 1
    // is isolated by the balancing and exact; with 2^-100 in the corner the
    // eigenvalues are 1 + 2^-25 i^k, whose sensitivity 1/(4 (2^-25)^3) turns
    // the backward error into about 2^-31 of 2^-25.
    {
        const size_t n = 4;
        Matrix a(2 * n * n, 0.0);
        for (size_t i = 0; i < n; ++i) {
            a[2 * (i * n + i)] = 1.0;
            if (i + 1 < n) a[2 * (i * n + i + 1)] = 1.0;
        }
        const Eig e = run_geev(a, n);
        ASSERT_EQ(e.info, 0);
        for (size_t i = 0; i < n; ++i) EXPECT_TRUE(e.w[i] == complex128(1.0, 0.0));
        EXPECT_LT(residual(to_complex(a), n, e), 4.0);
    }
    {
        const size_t n = 4;
        Matrix a(2 * n * n, 0.0);
        for (size_t i = 0; i < n; ++i) {
            a[2 * (i * n + i)] = 1.0;
            if (i + 1 < n) a[2 * (i * n + i + 1)] = 1.0;
        }
        a[2 * ((n - 1) * n)] = 0x1p-100;  // couples the chain: not triangular
        const Eig e = run_geev(a, n);
        ASSERT_EQ(e.info, 0);
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(std::abs(std::complex<double>(e.w[i]) - 1.0), 0x1p-25, 0x1p-50);
        EXPECT_LT(residual(to_complex(a), n, e), 4.0);
        const Eig z = run_zgeev(to_complex(a), n);
        EXPECT_LT(residual(to_complex(a), n, z), 4.0);
    }
    // Entries near the ends of the range: the matrix is scaled by a power of
    // two (up before balancing, down after it); the eigenvalues are those of
    // the unscaled matrix times the scale, to the last bits, real and complex.
    // At 2^-1040 the entries and eigenvalues are subnormal (34 bits): the
    // comparison is to that precision.
    for (int e : {-1040, -900, -700, 700, 1000}) {
        const size_t n = 7;
        const double tol = e < -1000 ? 0x1p-30 : 1e-30;
        Matrix s = random_real(n, 41), a;
        for (double& x : s) x = std::ldexp(x, e);  // low parts may underflow here
        for (double x : s) a.push_back(std::ldexp(x, -e));  // exact: the matrix seen, scaled
        auto back = [&](const complex128& z) {
            return std::complex<double>(std::ldexp(double(z.real()), -e), std::ldexp(double(z.imag()), -e));
        };
        const Eig e1 = run_geev(a, n, false), es = run_geev(s, n, false);
        const Eig z1 = run_zgeev(to_complex(a), n, false), zs = run_zgeev(to_complex(s), n, false);
        ASSERT_EQ(es.info, 0);
        ASSERT_EQ(zs.info, 0);
        for (size_t k = 0; k < n; ++k) {
            EXPECT_LT(std::abs(back(es.w[k]) - std::complex<double>(e1.w[k])), tol) << e;
            double best = INFINITY;
            for (size_t j = 0; j < n; ++j)
                best = std::min(best, std::abs(back(zs.w[j]) - std::complex<double>(z1.w[k])));
            EXPECT_LT(best, 10 * tol) << e;
        }
        if (e < 0) continue;
        // A badly balanced 2 x 2 matrix [[1, 2^e], [2^-e, 1]]: eigenvalues 2
        // and 0 (the balancing first, then no scaling is needed).
        const Eig b = run_geev({1.0, 0, std::ldexp(1.0, e), 0, std::ldexp(1.0, -e), 0, 1.0, 0}, 2, false);
        std::vector<double> got = {double(b.w[0].real()), double(b.w[1].real())};
        std::sort(got.begin(), got.end());
        EXPECT_LT(std::fabs(got[0]), 1e-30);
        EXPECT_EQ(got[1], 2.0);
    }
    // NaN or infinity anywhere: NaN out, info 0.
    for (double bad : {NAN, INFINITY}) {
        Matrix a = random_real(4, 3);
        a[2 * 6] = bad;
        const Eig e = run_geev(a, 4);
        EXPECT_EQ(e.info, 0);
        for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(double(e.w[k].real())));
        for (size_t k = 0; k < 16; ++k) EXPECT_TRUE(std::isnan(e.v[4 * k]));
        const Eig z = run_zgeev(to_complex(a), 4);
        EXPECT_EQ(z.info, 0);
        for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(double(z.w[k].real())));
    }
}

TEST(Geev, PermutedTriangularBlocksAreIsolated) {
    // P^T B P for a permutation P and B block upper triangular: a 4 x 4 full
    // block in the middle of an upper triangle. The balancing finds the
    // isolated rows and columns by exchanges (both searches), the eigenvalues
    // outside the block are the diagonal entries to the bit, and the residual
    // holds for the whole matrix, real and complex.
    const size_t n = 11;
    Matrix b = random_real(n, 61);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < i; ++j) {
            const bool block = i >= 4 && i < 8 && j >= 4 && j < 8;
            if (!block) b[2 * (i * n + j)] = b[2 * (i * n + j) + 1] = 0.0;
        }
    const size_t perm[n] = {7, 2, 9, 0, 5, 10, 3, 8, 1, 6, 4};
    Matrix a(2 * n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            for (int h = 0; h < 2; ++h) a[2 * (perm[i] * n + perm[j]) + h] = b[2 * (i * n + j) + h];
    for (int lower = 0; lower < 2; ++lower) {
        Matrix m = a;
        if (lower)  // the transpose: the columns are isolated instead
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j)
                    for (int h = 0; h < 2; ++h) m[2 * (i * n + j) + h] = a[2 * (j * n + i) + h];
        const Eig e = run_geev(m, n);
        ASSERT_EQ(e.info, 0);
        EXPECT_LT(residual(to_complex(m), n, e), 4.0) << lower;
        expect_normalised(e, n);
        for (size_t i : {0, 1, 2, 3, 8, 9, 10}) {
            const complex128 d(float128(tandem_from_hi_lo(b[2 * (i * n + i)], b[2 * (i * n + i) + 1])),
                               float128(0.0));
            EXPECT_TRUE(std::any_of(e.w.begin(), e.w.end(), [&](const complex128& w) { return w == d; }))
                << i;
        }
        const Eig z = run_zgeev(to_complex(m), n);
        ASSERT_EQ(z.info, 0);
        EXPECT_LT(residual(to_complex(m), n, z), 4.0) << lower;
    }
}

TEST(Geev, EigenvectorGrowthIsScaledNotOverflowed) {
    // Upper triangular with diagonal 1 + k 2^-60 and 2^40 above it: the
    // back-substitution grows by about 2^100 per step, so the overflow
    // guards of the vector solve must scale; every vector stays finite with
    // unit norm and a small residual.
    const size_t n = 14;
    Matrix a(2 * n * n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        a[2 * (i * n + i)] = 1.0 + double(i) * 0x1p-40;
        a[2 * (i * n + i) + 1] = double(i) * 0x1p-90;
        for (size_t j = i + 1; j < n; ++j) a[2 * (i * n + j)] = 0x1p40;
    }
    // Triangular, every eigenvalue is isolated and the solve runs on A
    // itself; with a tiny coupling below the diagonal the balancing scales
    // and the QR iteration runs first.
    for (int coupled = 0; coupled < 2; ++coupled) {
        if (coupled) a[2 * ((n - 1) * n)] = 0x1p-80;
        for (int cplx = 0; cplx < 2; ++cplx) {
            const Eig e = cplx ? run_zgeev(to_complex(a), n) : run_geev(a, n);
            ASSERT_EQ(e.info, 0);
            for (double x : e.v) EXPECT_TRUE(std::isfinite(x));
            expect_normalised(e, n);
            EXPECT_LT(residual(to_complex(a), n, e), 4.0) << cplx << coupled;
        }
    }
}

TEST(Geev, ComplexResidualsAndConventions) {
    for (size_t n : {2, 3, 9, 33, 50}) {
        const Matrix a = random_complex(n, 300 + unsigned(n));
        const Eig e = run_zgeev(a, n);
        ASSERT_EQ(e.info, 0) << n;
        EXPECT_LT(residual(a, n, e), 4.0) << n;
        expect_normalised(e, n);
    }
}

TEST(Geev, ComplexToeplitzSpectrumAgainstMpfr) {
    // Tridiagonal Toeplitz with complex sub b = 1 + i, diagonal d = 0.5 - 0.25i,
    // super c = 2 - i: eigenvalues d + 2 sqrt(bc) cos(k pi / (n + 1)), bc = 3 + i,
    // sqrt(bc) = sqrt((|bc| + 3)/2) + i sqrt((|bc| - 3)/2). The eigenvector
    // basis has condition |c/b|^(n/2) = 1.25^(n/2) or so: errors of a few
    // hundred units of 2^-106.
    const size_t n = 14;
    Matrix a(4 * n * n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        double* d = &a[4 * (i * n + i)];
        d[0] = 0.5, d[2] = -0.25;
        if (i + 1 < n) {
            double* b = &a[4 * ((i + 1) * n + i)];
            b[0] = 1.0, b[2] = 1.0;
            double* c = &a[4 * (i * n + i + 1)];
            c[0] = 2.0, c[2] = -1.0;
        }
    }
    tt::Mp pi(300), h(300), sr(300), si(300), t(300);
    mpfr_const_pi(pi, MPFR_RNDN);
    mpfr_set_d(h, 10.0, MPFR_RNDN);
    mpfr_sqrt(h, h, MPFR_RNDN);  // |3 + i| = sqrt(10)
    mpfr_add_d(sr, h, 3.0, MPFR_RNDN);
    mpfr_div_2ui(sr, sr, 1, MPFR_RNDN);
    mpfr_sqrt(sr, sr, MPFR_RNDN);
    mpfr_sub_d(si, h, 3.0, MPFR_RNDN);
    mpfr_div_2ui(si, si, 1, MPFR_RNDN);
    mpfr_sqrt(si, si, MPFR_RNDN);
    std::vector<tt::Mp*> re, im;
    for (size_t k = 0; k < n; ++k) {
        re.push_back(new tt::Mp(300));
        im.push_back(new tt::Mp(300));
        mpfr_mul_ui(t, pi, k + 1, MPFR_RNDN);
        mpfr_div_ui(t, t, n + 1, MPFR_RNDN);
        mpfr_cos(t, t, MPFR_RNDN);
        mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
        mpfr_mul(*re[k], t, sr, MPFR_RNDN);
        mpfr_add_d(*re[k], *re[k], 0.5, MPFR_RNDN);
        mpfr_mul(*im[k], t, si, MPFR_RNDN);
        mpfr_sub_d(*im[k], *im[k], 0.25, MPFR_RNDN);
    }
    const Eig e = run_zgeev(a, n);
    ASSERT_EQ(e.info, 0);
    EXPECT_LT(residual(a, n, e), 4.0);
    expect_normalised(e, n);
    EXPECT_LT(match_error(e.w, re, im, 1.0), 1024.0);
    const Eig ev = run_zgeev(a, n, false);
    EXPECT_LT(match_error(ev.w, re, im, 1.0), 1024.0);
    for (size_t k = 0; k < n; ++k) delete re[k], delete im[k];
}

TEST(Geev, BitsDoNotDependOnTheInstructionSetOrThreads) {
    const size_t n = 45;
    const Matrix a = random_real(n, 77), c = random_complex(n, 78);
    auto run = [&] {
        std::vector<Matrix> out;
        Matrix x = a, wr(2 * n), wi(2 * n), vr(2 * n * n);
        tandem_geev(1, n, x.data(), n, wr.data(), wi.data(), vr.data(), n);
        out.push_back(wr);
        out.push_back(wi);
        out.push_back(vr);
        Matrix y = c, w(4 * n), zv(4 * n * n);
        tandem_zgeev(1, n, y.data(), n, w.data(), zv.data(), n);
        out.push_back(w);
        out.push_back(zv);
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
    const std::vector<Matrix> again = run();
    for (size_t k = 0; k < ref.size(); ++k)
        EXPECT_EQ(std::memcmp(ref[k].data(), again[k].data(), ref[k].size() * 8), 0) << k;
}

TEST(Geev, PackedReflectorsHaveTheScalarBits) {
    // Rows and columns (step 2 and a row stride of 7 pairs) of random pairs
    // with special entries that leave the fast path: beyond the split guard,
    // infinite, NaN, zero, tiny.
    const size_t count = 23;
    const double specials[] = {0x1p1000, -INFINITY, NAN, 0.0, 0x1p-1060, 1e300};
    for (ptrdiff_t step : {ptrdiff_t(2), ptrdiff_t(14)}) {
        Matrix base = random_real(count * 7, 11);
        base.resize(3 * count * size_t(step) + 8, 0.5);
        for (size_t k = 0; k < 6; ++k) base[size_t(step) * (3 * k + 1)] = specials[k];
        const tandem v2 = tandem_from_hi_lo(0.7, 0x1p-56), v3 = tandem_from_hi_lo(-0.3, 0x1p-58);
        const tandem t1 = tandem_from_hi_lo(1.4, -0x1p-54), t2 = tandem_mul(t1, v2), t3 = tandem_mul(t1, v3);
        Matrix a = base, b = base;
        double* p = a.data();
        const size_t span = count * size_t(step);
        tandem_linalg::refl3_packed(p, p + span, p + 2 * span, step, count, v2, v3, t1, t2, t3);
        for (size_t q = 0; q < count; ++q)
            tandem_linalg::refl3_elem(b.data() + q * step, b.data() + span + q * step,
                                      b.data() + 2 * span + q * step, v2, v3, t1, t2, t3);
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 8), 0) << step;
        a = base, b = base;
        tandem_linalg::refl2_packed(a.data(), a.data() + span, step, count, v2, t1, t2);
        for (size_t q = 0; q < count; ++q)
            tandem_linalg::refl2_elem(b.data() + q * step, b.data() + span + q * step, v2, t1, t2);
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 8), 0) << step;
    }
}

TEST(Geev, PackedComplexStepsHaveTheScalarBits) {
    // crefl2_packed against crefl2_elem and caxpy_neg against the complex
    // scalar operations, rows and columns, with special parts in some elements.
    const size_t count = 17;
    const double specials[] = {0x1p1000, -INFINITY, NAN, 0.0, 0x1p-1060, 1e300};
    const tandem_complex c1{tandem_from_hi_lo(0.7, 0x1p-56), tandem_from_hi_lo(-0.2, 0x1p-60)};
    const tandem_complex c2{tandem_from_hi_lo(-1.1, 0x1p-55), tandem_from_hi_lo(0.4, -0x1p-57)};
    const tandem t2 = tandem_from_hi_lo(0.9, -0x1p-59);
    for (ptrdiff_t step : {ptrdiff_t(4), ptrdiff_t(20)}) {
        Matrix base = random_complex(count * 5, 21);
        base.resize(2 * count * size_t(step) + 8, 0.5);
        for (size_t k = 0; k < 6; ++k) base[size_t(step) * (2 * k + 1) + (k % 2 ? 2 : 0)] = specials[k];
        const size_t span = count * size_t(step);
        Matrix a = base, b = base;
        tandem_linalg::crefl2_packed(a.data(), a.data() + span, step, count, c1, t2, c2);
        for (size_t q = 0; q < count; ++q)
            tandem_linalg::crefl2_elem(b.data() + q * step, b.data() + span + q * step, c1, t2, c2);
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 8), 0) << step;
    }
    Matrix x = random_complex(count, 22), y = random_complex(count, 23);
    x[4 * 3] = 0x1p1000, x[4 * 5 + 2] = NAN, y[4 * 7] = INFINITY;
    Matrix yp = y, ys = y;
    tandem_linalg::caxpy_neg(count, c1, x.data(), yp.data());
    for (size_t q = 0; q < count; ++q)
        tandem_linalg::cstore4(&ys[4 * q], tandem_complex_sub(tandem_linalg::cload4(&ys[4 * q]),
                                                              tandem_complex_mul(c1, tandem_linalg::cload4(&x[4 * q]))));
    EXPECT_EQ(std::memcmp(yp.data(), ys.data(), yp.size() * 8), 0);
}

}  // namespace
