// Termination requests from outside the program: Ctrl-C on a terminal that delivers it as a
// signal, a kill (SIGTERM) and a hang-up (SIGHUP) on POSIX hosts; the console's Ctrl-C, Ctrl-Break
// and close events on Windows. A request is recorded, not acted upon: the program sees it as
// the Close of its window and ends in its own way, cleaning up as it always does.
#pragma once

namespace presetup {

// Starts recording termination requests in place of the host's default action (ending the
// process at once). Waits in progress (poll, sleep, the toolkit's event wait) are interrupted.
// A signal that the program was started with ignored stays ignored.
void CatchTerminationRequests();

// True once a termination request has arrived; it stays true.
bool TerminationRequested();

// The clean-up that must run before the system ends the program without waiting for it: at
// logoff or shutdown, and on Windows when the console the program is attached to is closed. It
// then runs at once, at most once in the program's life, on whatever thread learnt of the end;
// it must only delete files. Null takes it back.
void SetSessionEndCleanUp(void (*cleanUp)());

// The session is ending (a window system was told so by the system): records a termination
// request and runs the clean-up before returning, as the program may be ended right after.
void SessionEnding();

}  // namespace presetup
