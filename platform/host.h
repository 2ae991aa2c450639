// Facts about the host system the program is built for, one constant each, so that shared code
// asks instead of testing the build.
#pragma once

namespace presetup {

// True where the program is built for Windows: its users type options as "/S".
extern const bool kWindowsHost;

// The characters that separate the folders of a host path: the slash, and on Windows the
// backslash too (elsewhere a backslash may be part of a file's name).
extern const char* const kHostSeparators;

}  // namespace presetup
