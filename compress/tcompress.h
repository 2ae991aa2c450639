// TCompress: the compression component through which applications expand archives.
//
// A new component is zero-filled: every string empty, every number 0, every flag false and
// every event unassigned. Properties are plain fields, except TargetPath, whose write routine
// SetTargetPath adds the trailing backslash.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "compress/archive_format.h"
#include "compress/common/events.h"
#include "platform/component.h"
#include "platform/dos_path.h"
#include "platform/strings.h"

namespace presetup {

class TCompress : public TComponent {
 public:
  // Milliseconds taken by the most recent per-entry expansion.
  uint32_t ElapsedTicks = 0;
  TCompressEvent OnCompress;
  TExpandEvent OnExpand;
  TRecognizeEvent OnRecognize;
  TFilenameCheckEvent OnCheckFile;
  TShowProgressEvent OnShowProgress;
  TEntryErrorEvent OnEntryError;
  // Told of what an archive holds beyond the format's rules' reach (whole entries behind its
  // total size, bytes left over in an entry's data); the expansion goes on either way.
  TNoticeEvent OnNotice;
  std::string TargetPath;
  bool MakeDirectories = false;
  Longint Key = 0;
  bool ExceptionOnFileError = false;  // kept and stored; expansion does not consult it
  bool CheckSpaceBeforeExpand = false;
  Longint MinimumSaving = 0;
  // False: an entry name that would leave TargetPath (a leading backslash, a drive letter, a ".."
  // component) is refused with EUnsafePath. True: such names follow the archive's own rule (a
  // leading backslash is a path from the root of the current drive), for archives as trusted as
  // the program that expands them.
  bool TrustArchivePaths = false;
  // How TargetPath, the archive file's name and the paths handed to OnCheckFile are read:
  // program paths (drive paths mapped, see dos_path.h), or host paths taken as they stand for a
  // caller that works on the host's own. Set it before TargetPath.
  TPathForm PathForm = TPathForm::Program;

  // Where the most recently walked archive ended: the position of the first byte that did not
  // belong to it. A further archive stored behind it starts here. Meaningful only when the walk
  // ran to the archive's end (not when a visitor or OnCheckFile stopped it early).
  int64_t ArchiveEnd = 0;

  void SetTargetPath(const std::string& value);
  // Where an entry of that name is written: TargetPath followed by the name, or the name alone
  // when it begins with a backslash (a trusted archive's path from the root). In host form the
  // name's backslashes become slashes.
  std::string OutputPathOf(const std::string& name) const;

  // Expands the entries of an archive file into TargetPath: all of them without a FileList, else
  // those named in it. On return FileList holds the full paths written. Each file is written
  // under a temporary name and takes its own name only once it has expanded and checked out, so a
  // failed entry leaves nothing behind and never replaces a file of the same name.
  void ExpandArchiveFile(const std::string& fileName, TStrings* FileList);
  // The same for an archive that starts at the stream's current position.
  void ExpandArchiveStream(TStream& archive, TStrings* FileList);

  // Walks the entries of the archive at the stream's position, calling visit for each entry that
  // belongs to it, with the stream at the entry's data. The walk goes on behind the entry's data
  // wherever visit left the stream; it ends with the archive or when visit returns false.
  // ETruncatedArchive when the data ends before the entries add up to the header's total, raised
  // before an entry whose data is cut is visited.
  using TEntryVisitor = std::function<bool(const TEntryHeader& entry, const std::string& name,
                                           const std::string& CompressID)>;
  void WalkArchive(TStream& archive, const TEntryVisitor& visit);

  void ReadArchiveHeader(TStream& archive, TArchiveHeader& header, std::string& CompressID);
  void InitArchiveHeader(TArchiveHeader& header, const std::string& CompressID, uint8_t ArchiveType,
                         Longint TotalSize) const;
  int RecognizeMethod(const std::string& CompressID);
  // False when the stream ends inside the header or the name. A name length above 255 is not
  // read into the name: the header is returned with an empty name, for the caller to judge.
  bool ReadEntryHeader(TStream& archive, TEntryHeader& header, std::string& name);
  // The room for a file at path: the free bytes where it lands plus the size of a file it would
  // replace, at most INT32_MAX (also when unknown, or when CheckSpaceBeforeExpand is off).
  Longint FreeSpaceFor(const std::string& path) const;

  // Expands the data of one entry from Source (positioned at its first data byte) into Dest.
  void ExpandStream(TStream& Dest, TStream& Source, Longint SourceSize, Longint DestSize,
                    Longint StoredChecksum, uint8_t MethodIndex, const std::string& CompressID,
                    Longint LockValue);

 protected:
  // The free bytes of the file system a file at path would land on; -1 when unknown.
  virtual int64_t FreeBytesFor(const std::string& path) const;

 private:
  // The walk in progress, or null: what ExpandStream needs to look behind the entry it expands.
  struct TWalk;
  TWalk* walk_ = nullptr;
  // Whether the entries behind the one being walked reach the archive's total size, read from
  // their headers alone; true outside a walk of Source.
  bool EntriesBehindReachTotal(TStream& Source);
};

// True when the stream begins with the archive signature; the position is left at the start.
bool StartsWithArchiveHeader(TStream& stream);

// Runs fn for each archive stored back to back in the stream, from its start; fn gets the
// stream positioned at the archive and the archive's offset, and walks it with c. A further
// archive must start where the previous one ended (c.ArchiveEnd) with the archive signature;
// anything else there is data after the last archive. Returns where the last archive ended.
int64_t ForEachArchive(TStream& stream, TCompress& c,
                       const std::function<void(TStream&, int64_t offset)>& fn);

bool NameInList(const TStrings* FileList, const std::string& name);
void CreateDirectoryPath(const std::string& path, TPathForm form = TPathForm::Program);
bool DirectoryPresent(const std::string& path, TPathForm form = TPathForm::Program);

// Refuses (EUnsafePath) an entry name that no file can carry: empty, or holding a control
// character (0x00-0x1F, 0x7F). Every archive's names pass this test, trusted or not.
void CheckEntryNameCharacters(const std::string& name);
// Refuses (EUnsafePath) an entry name that would leave the directory it is expanded into, or that
// fails CheckEntryNameCharacters.
void CheckEntryName(const std::string& name);

}  // namespace presetup
