// Frozen copy of the earlier library (namespace tandem_frozen). This line keeps
// its text apart from the live header: GCC's #pragma once treats two files of
// equal content and time stamp as one and would skip the second.
// tandem_rows_internal.h: the per-instruction-set entry points behind
// tandem_frozen_rows_apply. Each works on C-contiguous, 8-byte aligned rows
// (a[2i] = hi, a[2i+1] = lo) and is defined in its own source file, compiled
// for its instruction set through function target attributes only, so no
// other code of that file (the inline scalar operations in particular) is
// built for a wider set than the baseline.
#pragma once

#include <stddef.h>

#include "../include/tandem/tandem_rows.h"

void _tandem_rows_contiguous_sse2(tandem_rows_op op, size_t n, const double* a, const double* b,
                                  double* out);
void _tandem_rows_contiguous_avx2(tandem_rows_op op, size_t n, const double* a, const double* b,
                                  double* out);
void _tandem_rows_contiguous_avx512f(tandem_rows_op op, size_t n, const double* a,
                                     const double* b, double* out);
