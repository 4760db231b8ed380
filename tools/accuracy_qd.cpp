// accuracy_qd: the peer's figures. Errors of QD's dd_real (Hida, Li and
// Bailey) against MPFR, on the domains and with the sample counts the tandem
// tools use for the same functions, in units of 2^-106 (see
// accuracy_domains.h). QD's double-double is the same representation, so a
// pair goes in and comes out unchanged.
//
//   accuracy_qd [samples per domain, default 20000] [seed, default 1]
#include <qd/dd_real.h>

#include <cstdlib>

#include "accuracy_domains.h"

namespace {

dd_real to_dd(tandem x) { return dd_real(_tandem_hi(x), _tandem_lo(x)); }
tandem from_dd(const dd_real& d) { return tandem_from_hi_lo(d.x[0], d.x[1]); }

template <dd_real (*F)(const dd_real&)>
tandem unary(tandem x) {
    return from_dd(F(to_dd(x)));
}
template <dd_real (*F)(const dd_real&, const dd_real&)>
tandem binary(tandem x, tandem y) {
    return from_dd(F(to_dd(x), to_dd(y)));
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    if (n <= 0) {
        std::fprintf(stderr, "usage: %s [samples per domain] [seed]\n", argv[0]);
        return 2;
    }
    acc::Library lib;
    lib.binary = {
        {"add", [](tandem a, tandem b) { return from_dd(to_dd(a) + to_dd(b)); }},
        {"sub", [](tandem a, tandem b) { return from_dd(to_dd(a) - to_dd(b)); }},
        {"mul", [](tandem a, tandem b) { return from_dd(to_dd(a) * to_dd(b)); }},
        {"div", [](tandem a, tandem b) { return from_dd(to_dd(a) / to_dd(b)); }},
        {"pow", binary<pow>},
        {"atan2", binary<atan2>},
    };
    lib.unary = {
        {"sqrt", unary<sqrt>}, {"exp", unary<exp>},   {"log", unary<log>},   {"sinh", unary<sinh>},
        {"cosh", unary<cosh>}, {"tanh", unary<tanh>}, {"sin", unary<sin>},   {"cos", unary<cos>},
        {"tan", unary<tan>},   {"atan", unary<atan>}, {"asin", unary<asin>}, {"acos", unary<acos>},
    };
    acc::run_domains(lib, n, seed);
    return 0;
}
