/*
 * Supplies the declared function with an empty body, so callers link.
 */
#include "interop/xlsx_deflate_level.h"

namespace quillo::interop {
void UseFastestDeflateLevel() {}
}  // namespace quillo::interop
