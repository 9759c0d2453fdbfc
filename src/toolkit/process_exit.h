// Ending the process at once.
#pragma once

namespace quillo::toolkit {

// Flushes the C streams and ends the process with `code` without running
// static destructors or atexit handlers: worker threads of a batch run may
// still be running, and destroying the objects they use under them would be a
// crash at exit. Files written before (dat.dat) are already complete: they are
// replaced by rename.
[[noreturn]] void EndProcess(int code);

}  // namespace quillo::toolkit
