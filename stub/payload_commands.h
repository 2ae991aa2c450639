// What the PreSetup program does for --list, --check and --extract: it reads its own payload
// and runs nothing. Each writes its report on Out and one line naming the problem on Err, and
// returns the program's exit status (exit_status.h).
#pragma once

#include <cstdio>
#include <string>

namespace presetup {

struct TPayloadCommand {
  std::string OwnFile;  // the installer to read
  std::string Program;  // the name that begins each message
  std::FILE* Out = stdout;
  std::FILE* Err = stderr;
};

// The caption, the texts and the entries (name, size, method) of both archives.
int ListPayload(const TPayloadCommand& command);

// Verifies the trailer, the strings, both archives and every entry's checksum.
int CheckPayload(const TPayloadCommand& command);

// Writes the setup archive's files and the data archive (as zdata1.dsk) into directory, once
// the whole payload checked good. Existing files are kept unless force; names that would leave
// the directory are refused. Nothing is written when either is refused.
int ExtractPayload(const TPayloadCommand& command, const std::string& directory, bool force);

}  // namespace presetup
