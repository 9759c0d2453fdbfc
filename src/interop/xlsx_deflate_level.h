// Makes libxlsxwriter deflate at zlib's fastest level where the system lets
// the program put its own definition before the shared minizip's (Linux).
// On Windows each DLL binds its imports itself and the level stays zlib's
// default. Called by WriteXlsx; does nothing at run time.
#pragma once

namespace quillo::interop {
void UseFastestDeflateLevel();
}  // namespace quillo::interop
