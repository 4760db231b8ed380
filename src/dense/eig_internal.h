// eig_internal.h: small helpers shared by the nonsymmetric eigensolvers
// (geev.cpp, zgeev.cpp).
#pragma once

#include <cmath>

namespace tandem_linalg {

// Both parts of the pair at p multiplied by the power of two f: exact while
// the parts stay in the normal range (the balancing bounds keep them there).
inline void scale_pair(double* p, double f) {
    p[0] *= f;
    p[1] *= f;
}

}  // namespace tandem_linalg
