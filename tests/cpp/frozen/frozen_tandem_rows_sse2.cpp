// The frozen src/tandem_rows_sse2.cpp in namespace tandem_frozen (see tandem_frozen.h).
#include "tandem_frozen.h"

namespace tandem_frozen {
#include "src/tandem_rows_sse2.cpp"
}  // namespace tandem_frozen
