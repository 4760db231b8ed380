// Compiled by CTest with -ffast-math: the headers must refuse it.
#include "tandem/complex128.hpp"
#include "tandem/float128.hpp"

int main() { return tandem_isnan(twin::pi.data); }
