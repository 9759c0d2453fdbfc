// Lets the engine's PumpedWait keep serving the window events when it waits
// on the GUI thread.
#pragma once

namespace quillo::toolkit {

// GUI thread, once at start-up (tests: once per process).
void InstallEventPump();

}  // namespace quillo::toolkit
