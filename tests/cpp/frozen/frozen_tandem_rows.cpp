// The frozen src/tandem_rows.cpp in namespace tandem_frozen (see tandem_frozen.h).
#include "tandem_frozen.h"

namespace tandem_frozen {
#include "src/tandem_rows.cpp"
}  // namespace tandem_frozen
