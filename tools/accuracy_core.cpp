// accuracy_core: errors of the four operations and the square root against
// MPFR on random double-double arguments, in units of 2^-106 (relative; for
// add and sub relative to |a| + |b|, since the fast Cray-style addition bounds
// its error by the operands, not by a cancelled result).
//
//   accuracy_core [samples per domain, default 20000] [seed, default 1]
#include <cstdlib>

#include "accuracy_domains.h"
#include "tandem/tandem_utils.h"

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    if (n <= 0) {
        std::fprintf(stderr, "usage: %s [samples per domain] [seed]\n", argv[0]);
        return 2;
    }
    acc::Library lib;
    lib.binary = {{"add", tandem_add}, {"sub", tandem_sub}, {"mul", tandem_mul}, {"div", tandem_div}};
    lib.unary = {{"sqrt", tandem_sqrt}};
    acc::run_domains(lib, n, seed);
    return 0;
}
