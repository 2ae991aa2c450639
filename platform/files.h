// Run-time file services on program paths (see dos_path.h), or on host paths when asked with
// TPathForm::Host. Like the run-time library they stand in for, they report failure by result,
// not by exception.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_path.h"

namespace presetup {

// DOS attribute bits.
constexpr uint16_t faReadOnly = 0x01;
constexpr uint16_t faHidden = 0x02;
constexpr uint16_t faSysFile = 0x04;
constexpr uint16_t faVolumeID = 0x08;
constexpr uint16_t faDirectory = 0x10;
constexpr uint16_t faArchive = 0x20;

// Creates one directory; false when it cannot (it exists, no parent, no access).
bool CreateDir(const std::string& path, TPathForm form = TPathForm::Program);
// Deletes a file; false when it cannot. A read-only file is not deleted, as on DOS.
bool DeleteFile(const std::string& path, TPathForm form = TPathForm::Program);
// Gives a file a new name, replacing a file of that name (but never a directory or a read-only
// file, as on DOS); a symbolic link at the new name is replaced, not followed. Both names are
// read in the given form. Returns 0 or an errno value.
int RenameFile(const std::string& from, const std::string& to, TPathForm form = TPathForm::Program);
// True when a regular file exists at path.
bool FileExists(const std::string& path, TPathForm form = TPathForm::Program);
// Makes path the current directory; false when it cannot.
bool ChDir(const std::string& path, TPathForm form = TPathForm::Program);
// The current directory as a host path.
std::string GetCurrentDir();
// Free bytes on a drive: 0 is the current drive, 1 is A, 2 is B, 3 is C... -1 for a drive that
// is not mapped.
int64_t DiskFree(uint8_t drive);

// Free bytes on the file system that holds a host path (its nearest existing directory); -1
// when none can be found.
int64_t FreeBytesAt(const std::string& path, TPathForm form = TPathForm::Program);

class TFileStream;

// Sets the modification time of an open file from an MS-DOS date-time value (date in the high
// word, time in the low word), taken as local time. Returns 0 or an errno value.
int FileSetDate(TFileStream& file, int32_t dosDateTime);
// The MS-DOS date-time value of a file's modification time (0 when it has none).
int32_t FileGetDate(const std::string& path);
// Sets a file's DOS attributes. Only read-only has a host counterpart (the write bits); the
// others are accepted and have no effect. Returns 0 or an errno value.
int FileSetAttr(const std::string& path, uint16_t attributes, TPathForm form = TPathForm::Program);
// The DOS attributes of a file or directory, or -1 when it does not exist.
int FileGetAttr(const std::string& path, TPathForm form = TPathForm::Program);

// Converts between MS-DOS date-time values and host times (local time).
int64_t DosDateTimeToUnix(int32_t dosDateTime);
int32_t UnixToDosDateTime(int64_t unixTime);

struct TSearchRec {
  std::string Name;
  uint16_t Attr = 0;
  int64_t Size = 0;
};

// Finds the first directory entry matching pattern (the last component may hold * and ?, and
// "*.*" matches every name). Entries are taken in name order; directories only count when attr
// includes faDirectory. Returns 0 when one was found, else an errno value.
int FindFirst(const std::string& pattern, uint16_t attr, TSearchRec& found);

}  // namespace presetup
