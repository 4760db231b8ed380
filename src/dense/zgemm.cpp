// zgemm.cpp: the complex matrix product tandem_dense_zgemm on (re, im)
// pairs of double-double parts, as four real products of the planes.
//
// A complex element (re.hi, re.lo, im.hi, im.lo) holds its real part at
// offset 0 and its imaginary part at offset 16, so with the element's own
// strides the real parts of a matrix are a real matrix of (hi, lo) pairs
// starting at the element address and the imaginary parts one starting 16
// bytes later: the planes need no copy. The four real products run through
// tandem_dense_gemm, whose summation order fixes each plane product; the
// second product of each part is accumulated onto the first by gemm's own
// scaling (beta = 1), with the sign of the conjugations in its alpha. Every
// step is one of gemm's or of the scalar complex operations, so the result
// depends only on operands and shapes.
//
// The order, which fixes the bits (s_x = -1 when op conjugates X, else 1):
//   Re P = gemm(Ar, Br; alpha 1, beta 0), then gemm(Ai, Bi; alpha -s_a s_b, beta 1)
//   Im P = gemm(Ar, Bi; alpha s_b, beta 0), then gemm(Ai, Br; alpha s_a, beta 1)
// so by gemm's scaling steps Re P = tandem_add((-s_a s_b) Ai.Bi, tandem_mul(1, Ar.Br))
// and Im P = tandem_add(s_a Ai.Br, tandem_mul(1, s_b Ar.Bi)), where "-1 R" is
// tandem_mul((-1, 0), R) and "+1 R" is R itself. Then C = P (null or unit
// alpha, null or zero beta), else elementwise
// tandem_complex_add(tandem_complex_mul(alpha, P), tandem_complex_mul(beta, C)),
// the product by alpha left out for a unit alpha and the beta term for a zero
// beta (C is then not read, NaNs included).
#include <cstring>
#include <memory>

#include "tandem/tandem_complex.h"
#include "tandem/tandem_dense.h"

namespace {

bool is_complex_one(const double* v) { return v[0] == 1.0 && v[1] == 0.0 && v[2] == 0.0 && v[3] == 0.0; }
bool is_complex_zero(const double* v) { return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0 && v[3] == 0.0; }

tandem_complex load_complex(const char* p) {
    double d[4];
    std::memcpy(d, p, 32);
    return {tandem_from_hi_lo(d[0], d[1]), tandem_from_hi_lo(d[2], d[3])};
}
void store_complex(char* p, tandem_complex z) {
    const double d[4] = {_tandem_hi(z.real), _tandem_lo(z.real), _tandem_hi(z.imag), _tandem_lo(z.imag)};
    std::memcpy(p, d, 32);
}

// P = op(A) op(B) into p (strides p_rs, p_cs) by the four plane products.
void plane_products(tandem_trans ta, tandem_trans tb, int conj_a, int conj_b, size_t m, size_t n,
                    size_t k, const char* a, ptrdiff_t a_rs, ptrdiff_t a_cs, const char* b,
                    ptrdiff_t b_rs, ptrdiff_t b_cs, char* p, ptrdiff_t p_rs, ptrdiff_t p_cs) {
    const double one[2] = {1.0, 0.0}, zero[2] = {0.0, 0.0}, minus_one[2] = {-1.0, 0.0};
    const int sa = conj_a ? -1 : 1, sb = conj_b ? -1 : 1;
    const double* ii_alpha = -sa * sb > 0 ? one : minus_one;
    const double* ri_alpha = sb > 0 ? one : minus_one;
    const double* ir_alpha = sa > 0 ? one : minus_one;
    // Re P = Ar Br, then += (-s_a s_b) Ai Bi.
    tandem_dense_gemm(ta, tb, m, n, k, one, a, a_rs, a_cs, b, b_rs, b_cs, zero, p, p_rs, p_cs);
    tandem_dense_gemm(ta, tb, m, n, k, ii_alpha, a + 16, a_rs, a_cs, b + 16, b_rs, b_cs, one, p,
                      p_rs, p_cs);
    // Im P = s_b Ar Bi, then += s_a Ai Br.
    tandem_dense_gemm(ta, tb, m, n, k, ri_alpha, a, a_rs, a_cs, b + 16, b_rs, b_cs, zero, p + 16,
                      p_rs, p_cs);
    tandem_dense_gemm(ta, tb, m, n, k, ir_alpha, a + 16, a_rs, a_cs, b, b_rs, b_cs, one, p + 16,
                      p_rs, p_cs);
}

}  // namespace

extern "C" void tandem_dense_zgemm(tandem_trans trans_a, tandem_trans trans_b, int conj_a,
                                   int conj_b, size_t m, size_t n, size_t k, const double* alpha,
                                   const void* a, ptrdiff_t a_rs, ptrdiff_t a_cs, const void* b,
                                   ptrdiff_t b_rs, ptrdiff_t b_cs, const double* beta, void* c,
                                   ptrdiff_t c_rs, ptrdiff_t c_cs) {
    if (m == 0 || n == 0) return;
    const char* pa = static_cast<const char*>(a);
    const char* pb = static_cast<const char*>(b);
    char* pc = static_cast<char*>(c);
    const bool alpha_one = alpha == nullptr || is_complex_one(alpha);
    const bool beta_zero = beta == nullptr || is_complex_zero(beta);
    if (beta_zero) {
        // P straight into C, then alpha in place.
        plane_products(trans_a, trans_b, conj_a, conj_b, m, n, k, pa, a_rs, a_cs, pb, b_rs, b_cs,
                       pc, c_rs, c_cs);
        if (alpha_one) return;
        const tandem_complex al = load_complex(reinterpret_cast<const char*>(alpha));
        for (size_t i = 0; i < m; ++i)
            for (size_t j = 0; j < n; ++j) {
                char* e = pc + ptrdiff_t(i) * c_rs + ptrdiff_t(j) * c_cs;
                store_complex(e, tandem_complex_mul(al, load_complex(e)));
            }
        return;
    }
    // P into a scratch matrix (row-major, contiguous), then combined with C.
    std::unique_ptr<double[]> scratch(new double[4 * m * n]);
    char* p = reinterpret_cast<char*>(scratch.get());
    const ptrdiff_t p_cs = 32, p_rs = ptrdiff_t(32 * n);
    plane_products(trans_a, trans_b, conj_a, conj_b, m, n, k, pa, a_rs, a_cs, pb, b_rs, b_cs, p,
                   p_rs, p_cs);
    const tandem_complex be = load_complex(reinterpret_cast<const char*>(beta));
    const tandem_complex al = alpha_one ? tandem_complex{} : load_complex(reinterpret_cast<const char*>(alpha));
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j) {
            char* e = pc + ptrdiff_t(i) * c_rs + ptrdiff_t(j) * c_cs;
            tandem_complex v = load_complex(p + ptrdiff_t(i) * p_rs + ptrdiff_t(j) * p_cs);
            if (!alpha_one) v = tandem_complex_mul(al, v);
            store_complex(e, tandem_complex_add(v, tandem_complex_mul(be, load_complex(e))));
        }
}
