// The frozen src/complex128.cpp in namespace tandem_frozen (see tandem_frozen.h).
#include "tandem_frozen.h"

namespace tandem_frozen {
#include "src/complex128.cpp"
}  // namespace tandem_frozen
