// The directory the stub writes into and starts the setup program from (C:\temp), and the files
// in it, kept out of reach of the other users of the machine.
//
// On Windows C:\temp is shared by every user, and a new folder there inherits from C:\ the right
// of every signed-in user to change it. So the stub creates C:\temp with a protected access list
// (SYSTEM, the administrators and the current user may do anything; everyone else may read and
// run), holds it open for the whole run without delete sharing, and never works through a link:
// C:\temp itself must not be a reparse point (junction, symbolic link), and files are created,
// opened and deleted as the name itself, never as what it points to. A file system without access
// lists (FAT) lets every user write everything; the directory then counts as writable by others.
//
// On a POSIX host the root of drive C is checked already (the user's own, mode 0700, no symbolic
// link anywhere below it, see dos_path.h); the directory is created with mode 0755 and held open
// as well, and "others may write" means a group or other write bit, or an owner that is neither
// this user nor root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace presetup {

// True when the process runs with administrator rights: an elevated token or SYSTEM on Windows,
// the effective user root on POSIX.
bool ProcessIsElevated();

class TPrivateDirectory {
 public:
  enum class TResult {
    Held,      // open and held; see Created and OthersMayWrite
    IsLink,    // the name is a link (reparse point); nothing was opened
    Unusable,  // it could be neither created nor opened as a directory (reason says why)
  };

  TPrivateDirectory() = default;
  TPrivateDirectory(const TPrivateDirectory&) = delete;
  TPrivateDirectory& operator=(const TPrivateDirectory&) = delete;
  ~TPrivateDirectory();

  // Creates the directory at the program path when it is missing (with the protected access
  // list), then opens it without following a link and holds it until Close or destruction.
  TResult Open(const std::string& programPath, std::string& reason);
  void Close();

  bool Held() const { return handle_ != -1; }
  // This run created it.
  bool Created() const { return created_; }
  // Someone besides the current user, SYSTEM and the administrators may create, change or delete
  // files in it, or may change who may (its owner), or the file system keeps no access lists.
  bool OthersMayWrite() const { return othersMayWrite_; }

 private:
  intptr_t handle_ = -1;
  bool created_ = false;
  bool othersMayWrite_ = false;
};

// A file opened for reading that nobody may change, rename or delete while it is held (Windows:
// shared for reading only; POSIX cannot forbid it, and relies on the private drive root).
class THeldFile {
 public:
  THeldFile() = default;
  THeldFile(const THeldFile&) = delete;
  THeldFile& operator=(const THeldFile&) = delete;
  ~THeldFile() { Close(); }

  // Opens the file at the program path as the name itself. Returns 0, ENOENT when there is
  // nothing of that name, ELOOP when the name is a link, EMLINK when the file has another name
  // besides this one (a hard link), EISDIR for no plain file, or another errno value.
  int Open(const std::string& programPath);
  // Reads up to count bytes from the current position; 0 at the end; -1 on a read error.
  int64_t Read(void* buffer, int64_t count);
  void Close();
  bool Held() const { return handle_ != -1; }

 private:
  intptr_t handle_ = -1;
};

// The protected security descriptor (self-relative) that the directory (forDirectory: its
// entries inherit it) or a file of the stub is created with on Windows; empty elsewhere.
std::vector<uint8_t> PrivateSecurityDescriptor(bool forDirectory);

}  // namespace presetup
