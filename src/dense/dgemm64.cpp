// dgemm64.cpp: the framework of the binary64 update C -= A B
// (dgemm64_internal.h): instruction-set choice, packing, blocking and the
// walk over output tiles. The loops, outermost first:
//   1. items: blocks of kMI rows and kNC columns of C, the work items
//             threads share (one item for the whole of C on one thread);
//   2. pc:    blocks of kKC terms in increasing order (B's block packed into
//             micro-panels of NR columns, kKC * NR doubles each, kept in L1);
//   3. ic:    blocks of kMC rows (A's block packed into micro-panels of MR
//             rows, kept in L2);
//   4. jr, ir: micro-panels of B, then of A; 5. the tile kernel.
// Edge tiles run the same kernel on a copy padded with zeros. None of the
// loops changes the order of an element's terms.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <algorithm>
#include <new>
#include <vector>

#include "dense_internal.h"
#include "dgemm64_internal.h"

namespace tandem_dgemm64 {
namespace {

constexpr size_t kKC = 256;
constexpr size_t kMC = 72;   // a multiple of both MR (4, 6)
constexpr size_t kNC = 256;  // a multiple of both NR (4, 8)
constexpr size_t kMI = 144;  // rows of a work item (a multiple of kMC)
constexpr size_t kMaxTile = 64;

// Below this many multiply-adds the plain loop beats packing.
constexpr double kSmall = 4096.0;

// The plain loop in the order of the contract: row i, term l, column j.
void gemm_plain(size_t m, size_t n, size_t k, const double* a, size_t lda, const double* b,
                size_t ldb, double* c, size_t ldc) {
    for (size_t i = 0; i < m; ++i) {
        double* ci = c + i * ldc;
        for (size_t l = 0; l < k; ++l) {
            const double ail = a[i * lda + l];
            const double* bl = b + l * ldb;
            for (size_t j = 0; j < n; ++j) ci[j] = ci[j] - ail * bl[j];
        }
    }
}

struct Buffers {
    std::vector<double> a, b;
};

void item(const Kernel64& K, size_t m, size_t j0, size_t j1, size_t k, const double* a,
          size_t lda, const double* b, size_t ldb, double* c, size_t ldc) {
    thread_local Buffers buf;
    const size_t mr = K.mr, nr = K.nr, nc = j1 - j0;
    const size_t npan = (nc + nr - 1) / nr;
    try {
        buf.b.resize(npan * nr * kKC);
        buf.a.resize(((kMC + mr - 1) / mr) * mr * kKC);
    } catch (const std::bad_alloc&) {
        // No memory to pack: the plain loop, in the same order.
        gemm_plain(m, nc, k, a, lda, b + j0, ldb, c + j0, ldc);
        return;
    }
    double tile[kMaxTile];
    for (size_t p0 = 0; p0 < k; p0 += kKC) {
        const size_t kc = std::min(kKC, k - p0);
        // B(p0 .. p0+kc, j0 .. j1) into panels: bp[l*nr + col].
        for (size_t q = 0; q < npan; ++q) {
            double* bp = buf.b.data() + q * nr * kc;
            const size_t c0 = j0 + q * nr, w = std::min(nr, j1 - c0);
            for (size_t l = 0; l < kc; ++l) {
                const double* src = b + (p0 + l) * ldb + c0;
                double* dst = bp + l * nr;
                size_t col = 0;
                for (; col < w; ++col) dst[col] = src[col];
                for (; col < nr; ++col) dst[col] = 0.0;
            }
        }
        for (size_t i0 = 0; i0 < m; i0 += kMC) {
            const size_t mc = std::min(kMC, m - i0), mpan = (mc + mr - 1) / mr;
            // A(i0 .. i0+mc, p0 .. p0+kc) into panels: ap[l*mr + r].
            for (size_t q = 0; q < mpan; ++q) {
                double* ap = buf.a.data() + q * mr * kc;
                const size_t r0 = i0 + q * mr, h = std::min(mr, i0 + mc - r0);
                for (size_t r = 0; r < h; ++r) {
                    const double* src = a + (r0 + r) * lda + p0;
                    for (size_t l = 0; l < kc; ++l) ap[l * mr + r] = src[l];
                }
                for (size_t r = h; r < mr; ++r)
                    for (size_t l = 0; l < kc; ++l) ap[l * mr + r] = 0.0;
            }
            for (size_t qb = 0; qb < npan; ++qb) {
                const double* bp = buf.b.data() + qb * nr * kc;
                const size_t c0 = j0 + qb * nr, w = std::min(nr, j1 - c0);
                for (size_t qa = 0; qa < mpan; ++qa) {
                    const double* ap = buf.a.data() + qa * mr * kc;
                    const size_t r0 = i0 + qa * mr, h = std::min(mr, i0 + mc - r0);
                    double* ct = c + r0 * ldc + c0;
                    if (h == mr && w == nr) {
                        K.kernel(kc, ap, bp, ct, ldc);
                        continue;
                    }
                    for (size_t r = 0; r < mr; ++r)
                        for (size_t col = 0; col < nr; ++col)
                            tile[r * nr + col] = (r < h && col < w) ? ct[r * ldc + col] : 0.0;
                    K.kernel(kc, ap, bp, tile, nr);
                    for (size_t r = 0; r < h; ++r)
                        for (size_t col = 0; col < w; ++col) ct[r * ldc + col] = tile[r * nr + col];
                }
            }
        }
    }
}

}  // namespace

Kernel64 current_kernel64() {
    return tandem_dense_get_isa() == TANDEM_DENSE_SSE2 ? kernel64_sse2() : kernel64_avx2();
}

void gemm_minus(size_t m, size_t n, size_t k, const double* a, size_t lda, const double* b,
                size_t ldb, double* c, size_t ldc) {
    if (m == 0 || n == 0 || k == 0) return;
    const double work = double(m) * double(n) * double(k);
    if (work < kSmall) {
        gemm_plain(m, n, k, a, lda, b, ldb, c, ldc);
        return;
    }
    const Kernel64 K = current_kernel64();
    static_assert(kMC % 4 == 0 && kMC % 6 == 0 && kNC % 8 == 0, "blocks hold whole tiles");
    // Work items: blocks of kMI rows times kNC columns of C. A binary64
    // multiply-add costs about a twentieth of a double-double one.
    const size_t ri = (m + kMI - 1) / kMI, ci = (n + kNC - 1) / kNC;
    const int threads =
        std::min<int>(tandem_dense::threads_for(work / 20.0), int(std::min<size_t>(ri * ci, 1024)));
    if (threads <= 1) {  // one item: A's blocks packed once
        item(K, m, 0, n, k, a, lda, b, ldb, c, ldc);
        return;
    }
    tandem_dense::parallel_for(ri * ci, threads, [&](size_t it) {
        const size_t i0 = (it % ri) * kMI, j0 = (it / ri) * kNC;
        item(K, std::min(kMI, m - i0), j0, std::min(n, j0 + kNC), k, a + i0 * lda, lda, b, ldb,
             c + i0 * ldc, ldc);
    });
}

}  // namespace tandem_dgemm64
