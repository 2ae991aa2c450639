// DOS paths on a POSIX host.
//
// The program speaks DOS paths ("C:\temp\vek.dat"). A drive letter maps to a root directory: the
// environment setting PRESETUP_DRIVE_<letter> names it; drive C defaults to a directory private
// to the user, ${XDG_CACHE_HOME:-$HOME/.cache}/presetup/drive_c, created with mode 0700 and
// refused when it is a symbolic link or belongs to someone else. A drive path never leaves its
// root: ".." at the root stays there, and a symbolic link below the root is refused. Names are
// looked up without regard to ASCII case when exactly one entry matches, as DOS names are.
// The program's names are Windows-1252; the host names its files in UTF-8, and the mapping
// converts each name on the way (HostNameOf, ProgramNameOf).
//
// A path that begins with a backslash is a path from the root of the current drive: the mapped
// drive whose root holds the current directory, else drive C. Any other path is a host path,
// relative to the current directory, with backslashes turned into slashes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace presetup {

// How a path handed to the file layer (files.h, TFileStream) is read.
enum class TPathForm {
  Program,  // the program's own: drive paths mapped as above, backslashes as separators
  Host,     // the host's own, taken as it stands (the author's tool works on these only)
};

// The host's name for a name of the program's (Windows-1252 bytes): its UTF-8 form. Host names
// are UTF-8 on every host; on Windows the file layer turns them into UTF-16 at the system call.
std::string HostNameOf(const std::string& programName);

// The program's name for a host name: its Windows-1252 form. Returns false when the host name is
// no valid UTF-8 or holds a character Windows-1252 cannot hold; badChar then names that
// character.
bool ProgramNameOf(const std::string& hostName, std::string& programName,
                   std::string* badChar = nullptr);

// Maps a program path to a host path. Returns false with a reason when it cannot be mapped (a
// drive without a root, a root that is not safe, a symbolic link inside a drive).
bool MapPath(const std::string& programPath, std::string& hostPath, std::string* error = nullptr);

// The host path of a path of either form: MapPath for a program path, the path itself for a
// host path. Returns false with a reason when there is none (an empty name, a NUL byte).
bool HostPathOf(const std::string& path, TPathForm form, std::string& hostPath,
                std::string* error = nullptr);

// The first symbolic link on the way from the host directory base (itself included) down to
// the host path below it, the final name included; "" when there is none or path does not lie
// below base. An empty base is the current directory, which is not checked itself.
std::string FindLinkBelow(const std::string& base, const std::string& path);

// The host root of a drive letter (A to Z, either case), creating the default root of drive C.
// Returns false with a reason when the drive has no usable root.
bool DriveRoot(char letter, std::string& root, std::string* error = nullptr);

struct TMappedDrive {
  char Letter;
  std::string Root;  // host directory
};

// The drives with a usable root: C always, the others when their setting names one.
std::vector<TMappedDrive> MappedDrives();

// The letter of the current drive, as defined above.
char CurrentDrive();

// True for a path that names a drive ("X:...") or the root of the current drive ("\...").
bool IsDrivePath(const std::string& programPath);

// True when a file's host mode carries the DOS read-only attribute.
inline bool IsReadOnlyMode(mode_t mode) {
  return (mode & 0200) == 0;
}

}  // namespace presetup
