// Files that exist only while something is written under a temporary name (see
// replacement_file.h). A program that asks for it has them removed when it is ended by a signal
// (SIGINT, SIGTERM, SIGHUP), so that an interrupted write leaves nothing behind.
#pragma once

#include <string>

namespace presetup {

// Remembers a host path to remove if the program is ended by a signal; returns a slot for
// ForgetPendingFile, or -1 when every slot is taken (the file is then only removed on the
// normal paths).
int RememberPendingFile(const std::string& hostPath);
void ForgetPendingFile(int slot);

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the pending files and then end the
// program as the signal would have. A write beyond the file size limit fails as a write error
// instead of ending the program.
void RemovePendingFilesOnSignals();

}  // namespace presetup
