// The frozen src/tandem_io.cpp in namespace tandem_frozen (see tandem_frozen.h).
#include "tandem_frozen.h"

namespace tandem_frozen {
#include "src/tandem_io.cpp"
}  // namespace tandem_frozen
