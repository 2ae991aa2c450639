// The host's own file system under host paths, for the author's tool (the stub speaks program
// paths through files.h). Failures come back as errno values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace presetup {

enum class THostFileKind { File, Directory, Other };

struct THostFileInfo {
  THostFileKind Kind = THostFileKind::Other;
  int64_t Size = 0;
  int64_t ModifiedTime = 0;  // seconds since 1970
  uint32_t Mode = 0;         // POSIX permission bits; 0644 or 0444 on Windows
};

// Facts about the file at path, following links; 0 or an errno value.
int HostFileInfo(const std::string& path, THostFileInfo& info);
// True when something (even a dangling link) exists at path.
bool HostPathExists(const std::string& path);
// True when path itself is a symbolic link (or another redirection of the file system).
bool HostPathIsLink(const std::string& path);
// The names in a directory, "." and ".." left out, in no particular order; 0 or an errno value.
int ListHostDirectory(const std::string& path, std::vector<std::string>& names);
// Renames from to to, replacing a file there; 0 or an errno value.
int ReplaceHostFile(const std::string& from, const std::string& to);
// Removes a file; false when it cannot.
bool RemoveHostFile(const std::string& path);
// Gives a file the permission bits of mode as far as the host keeps them; 0 or an errno value.
int SetHostFileMode(const std::string& path, uint32_t mode);
// The permission bits a new file gets when mode is asked for (the process's mask applied).
uint32_t HostCreationMode(uint32_t mode);
// True when the standard error stream is a terminal.
bool StandardErrorIsTerminal();

}  // namespace presetup
