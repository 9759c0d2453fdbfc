/*
 * Lets callers use ApplyPlatformLook on every platform; here it changes nothing.
 */
#include "toolkit/platform_look.h"

namespace quillo::toolkit {

void ApplyPlatformLook() {}

}  // namespace quillo::toolkit
