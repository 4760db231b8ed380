// The frozen src/tandem_rows_avx512.cpp in namespace tandem_frozen (see tandem_frozen.h).
#include "tandem_frozen.h"

namespace tandem_frozen {
#include "src/tandem_rows_avx512.cpp"
}  // namespace tandem_frozen
