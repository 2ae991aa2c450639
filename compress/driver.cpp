#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "compress/common/exceptions.h"
#include "compress/methods.h"
#include "compress/tcompress.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/host_files.h"
#include "platform/replacement_file.h"
#include "platform/stream.h"

namespace presetup {
namespace {

// Everything up to and including the last separator: backslash, slash or colon in a program
// path, the host's separators in a host path.
std::string DirectoryPart(const std::string& path, TPathForm form) {
  size_t cut = path.find_last_of(form == TPathForm::Host ? kHostSeparators : "\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Refuses (EPathTooLong) a whole output path longer than a path may be, naming its directory
// and its name.
void CheckPathLength(const std::string& path, TPathForm form) {
  if (path.size() <= kShortStringMax) return;
  const std::string directory = DirectoryPart(path, form);
  throw EPathTooLong(directory, path.substr(directory.size()), path.size());
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The separator a directory path of the form ends with.
char SeparatorOf(TPathForm form) {
  return form == TPathForm::Host ? '/' : '\\';
}

// Refuses a symbolic link in the part of an output path that lies below the target directory:
// following one would write outside it. The final name is opened without following links.
void CheckNoLinkBelow(const std::string& targetPath, const std::string& outputPath,
                      const std::string& entryName, TPathForm form) {
  if (outputPath.compare(0, targetPath.size(), targetPath) != 0) return;
  std::string base, host;
  if (!HostPathOf(outputPath, form, host)) return;  // creation reports it
  if (targetPath.empty()) {
    if (host.empty() || host[0] == '/') return;  // only relative names go below the current dir
  } else if (!HostPathOf(targetPath, form, base)) {
    return;
  }
  if (!FindLinkBelow(base, host).empty()) throw EUnsafePath(entryName, "symbolic link on the way");
}

// Whether a header read behind an archive's end is a whole, sensible entry: a name of usable
// characters, a known method, sizes that fit what is left of the stream.
bool LooksLikeEntry(const TEntryHeader& entry, const std::string& name, int64_t remaining) {
  if (entry.NameLength == 0 || entry.NameLength > kShortStringMax ||
      name.size() != entry.NameLength || !MethodOfIndex(entry.MethodIndex) ||
      entry.CompressedSize < 0 || entry.CompressedSize > remaining)
    return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// The whole entries that follow one another from a header read behind the archive's end (the
// stream just behind its name): none when that one is not whole. The stream is left where it was.
TNotice EntriesBeyondTotal(TStream& archive, int64_t headerAt, const TEntryHeader& first,
                           const std::string& firstName, TCompress& c) {
  TNotice notice{.Kind = TNoticeKind::EntriesBeyondTotal,
                 .Offset = headerAt,
                 .Count = 0,
                 .Bytes = 0,
                 .Name = firstName};
  const int64_t size = archive.GetSize();
  const int64_t resume = archive.GetPosition();
  TEntryHeader entry = first;
  std::string name = firstName;
  for (;;) {
    const int64_t dataAt = archive.GetPosition();
    if (!LooksLikeEntry(entry, name, size - dataAt)) break;
    ++notice.Count;
    notice.Bytes += entry.ExpandedSize;
    archive.SetPosition(dataAt + entry.CompressedSize);
    if (!c.ReadEntryHeader(archive, entry, name)) break;
  }
  archive.SetPosition(resume);
  return notice;
}

}  // namespace

void TCompress::SetTargetPath(const std::string& value) {
  // Kept whole: a shortened target would name another directory. A target too long for the
  // names below it is refused when an entry is expanded (EPathTooLong).
  TargetPath = value;
  const char separator = SeparatorOf(PathForm);
  if (!TargetPath.empty() && TargetPath.back() != separator) TargetPath += separator;
}

void CheckEntryNameCharacters(const std::string& name) {
  if (name.empty()) throw EUnsafePath(name, "empty name");
  for (char c : name) {
    if (c == '\0') throw EUnsafePath(name, "NUL byte in the name");
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      throw EUnsafePath(name, "control character in the name");
  }
}

std::string TCompress::OutputPathOf(const std::string& name) const {
  const bool fromRoot = !name.empty() && name[0] == '\\';
  if (PathForm == TPathForm::Program) return fromRoot ? name : TargetPath + name;
  std::string hostName = HostNameOf(name);
  for (char& ch : hostName)
    if (ch == '\\') ch = '/';
  return fromRoot ? hostName : TargetPath + hostName;
}

void CheckEntryName(const std::string& name) {
  CheckEntryNameCharacters(name);
  if (IsSeparator(name[0])) throw EUnsafePath(name, "absolute path");
  if (name.find(':') != std::string::npos) throw EUnsafePath(name, "drive letter");
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.compare(start, end - start, "..") == 0 && end - start == 2)
      throw EUnsafePath(name, "parent directory component");
    start = end + 1;
  }
}

void TCompress::ExpandArchiveFile(const std::string& fileName, TStrings* FileList) {
  TFileStream archive(fileName, TFileMode::fmOpenReadExclusive, PathForm);
  ExpandArchiveStream(archive, FileList);
}

struct TCompress::TWalk {
  TStream* Archive;
  Longint Total;
  int64_t Reached = 0;  // the running total with the entry being visited
  int64_t DataEnd = 0;  // where the entry being visited ends
  int AddsUp = -1;      // whether the entries behind it reach the total: -1 not yet known
};

bool TCompress::EntriesBehindReachTotal(TStream& Source) {
  if (!walk_ || walk_->Archive != &Source) return true;
  if (walk_->AddsUp >= 0) return walk_->AddsUp == 1;
  // The walk's own checks, on headers only: each entry that is still expected must be whole.
  const int64_t resume = Source.GetPosition();
  const int64_t size = Source.GetSize();
  int64_t reached = walk_->Reached;
  bool addsUp = true;
  Source.SetPosition(walk_->DataEnd);
  while (addsUp && reached < walk_->Total) {
    TEntryHeader entry;
    std::string name;
    addsUp = ReadEntryHeader(Source, entry, name) && entry.NameLength <= kShortStringMax &&
             entry.CompressedSize >= 0 && entry.ExpandedSize >= 0 &&
             Source.GetPosition() + entry.CompressedSize <= size;
    if (addsUp) Source.SetPosition(Source.GetPosition() + entry.CompressedSize);
    reached += entry.ExpandedSize;
  }
  Source.SetPosition(resume);
  // The entries behind are the same for the rest of the walk.
  walk_->AddsUp = addsUp ? 1 : 0;
  return addsUp;
}

void TCompress::WalkArchive(TStream& archive, const TEntryVisitor& visit) {
  TArchiveHeader header;
  std::string compressId;
  ReadArchiveHeader(archive, header, compressId);
  TWalk walk{.Archive = &archive, .Total = header.TotalSize};
  struct TWalkEnd {
    TWalk*& current;
    TWalk* outer;
    ~TWalkEnd() { current = outer; }
  } walkEnd{walk_, walk_};
  walk_ = &walk;
  const int64_t archiveSize = archive.GetSize();
  // Kept wide: sizes are never negative here, so the total only grows and the walk ends.
  int64_t runningTotal = 0;
  for (;;) {
    ArchiveEnd = archive.GetPosition();
    TEntryHeader entry;
    std::string name;
    if (!ReadEntryHeader(archive, entry, name)) {
      if (runningTotal >= header.TotalSize) break;
      // Entries are still expected: at least a header and a name of one byte, or when the header
      // arrived whole, its name and data.
      const int64_t available = archiveSize - ArchiveEnd;
      int64_t needed = static_cast<int64_t>(kEntryHeaderSize) + 1;
      if (available >= static_cast<int64_t>(kEntryHeaderSize))
        needed = static_cast<int64_t>(kEntryHeaderSize) + entry.NameLength +
                 std::max<int64_t>(entry.CompressedSize, 0);
      throw ETruncatedArchive(archiveSize, needed - available, false);
    }
    if (runningTotal >= header.TotalSize) {
      // What follows the archive is not read as entries: usually nothing, padding or the next
      // archive, but other data may follow as well. Whole entries there may also mean that the
      // header's total was damaged; the caller may want to say so.
      if (OnNotice) {
        const TNotice beyond = EntriesBeyondTotal(archive, ArchiveEnd, entry, name, *this);
        if (beyond.Count > 0) OnNotice(beyond);
      }
      break;
    }
    if (entry.NameLength > kShortStringMax)
      throw EDamagedArchive("entry name of " + std::to_string(entry.NameLength) +
                            " bytes at offset " + std::to_string(ArchiveEnd));
    // A negative size would walk backwards, and possibly forever; a negative expanded size would
    // lower the total and let an archive go on declaring entries without end.
    if (entry.CompressedSize < 0)
      throw EDamagedArchive("negative compressed size at offset " + std::to_string(ArchiveEnd));
    if (entry.ExpandedSize < 0)
      throw EDamagedArchive("negative expanded size at offset " + std::to_string(ArchiveEnd));
    const int64_t dataEnd = archive.GetPosition() + entry.CompressedSize;
    // An entry whose data is cut cannot expand to what it declares; say so before trying.
    if (dataEnd > archiveSize) throw ETruncatedArchive(archiveSize, dataEnd - archiveSize, true);
    walk.Reached = runningTotal + entry.ExpandedSize;
    walk.DataEnd = dataEnd;
    if (!visit(entry, name, compressId)) break;
    // Whatever the entry's method took (a custom entry without handler or an unknown method
    // takes nothing), the next header starts behind the entry's data.
    if (archive.GetPosition() != dataEnd) archive.SetPosition(dataEnd);
    runningTotal += entry.ExpandedSize;
  }
}

void TCompress::ExpandArchiveStream(TStream& archive, TStrings* FileList) {
  TStrings ExpandedList;
  WalkArchive(archive, [&](const TEntryHeader& entry, const std::string& name,
                           const std::string& compressId) {
    if (FileList && !NameInList(FileList, name)) return true;
    // Checks and messages speak of the name as it will be written: in host form, the host's.
    const std::string shownName = PathForm == TPathForm::Host ? HostNameOf(name) : name;
    try {
      if (TrustArchivePaths)
        CheckEntryNameCharacters(shownName);
      else
        CheckEntryName(shownName);
      std::string outputPath = OutputPathOf(name);
      // Measured as the program's path would be, whatever the host's encoding makes of it.
      const bool fromRoot = name[0] == '\\';
      const size_t pathBytes = (fromRoot ? 0 : TargetPath.size()) + name.size();
      if (pathBytes > kShortStringMax)
        throw EPathTooLong(fromRoot ? std::string() : TargetPath, shownName, pathBytes);
      if (OnCheckFile) {
        const std::string proposed = outputPath;
        OnCheckFile(outputPath, TCProcessMode::pmExpand);
        if (outputPath.empty()) return true;
        if (outputPath == "*") return false;
        if (outputPath != proposed) CheckPathLength(outputPath, PathForm);
      }
      if (FreeSpaceFor(outputPath) < entry.ExpandedSize) throw EInsufficientDiskSpace(outputPath);
      // Before any directory is made: mkdir would follow a link as well.
      CheckNoLinkBelow(TargetPath, outputPath, shownName, PathForm);
      if (MakeDirectories) CreateDirectoryPath(DirectoryPart(outputPath, PathForm), PathForm);

      TReplacementFile output(outputPath, PathForm);
      ExpandStream(output.Stream(), archive, entry.CompressedSize, entry.ExpandedSize,
                   entry.Checksum, entry.MethodIndex, compressId, entry.LockValue);
      FileSetDate(output.Stream(), entry.DateTime());
      output.Commit();
      FileSetAttr(outputPath, entry.Attributes, PathForm);
      ExpandedList.push_back(outputPath);
    } catch (const std::exception& failure) {
      bool goOn = false;
      if (OnEntryError) OnEntryError(shownName, failure, goOn);
      if (!goOn) throw;
    }
    return true;
  });
  if (FileList) *FileList = ExpandedList;
}

void TCompress::ReadArchiveHeader(TStream& archive, TArchiveHeader& header,
                                  std::string& CompressID) {
  CompressID.assign(3, '\0');
  int64_t remaining = archive.GetSize() - archive.GetPosition();
  if (remaining > 20) {
    uint8_t bytes[kArchiveHeaderSize];
    archive.ReadBuffer(bytes, kArchiveHeaderSize);
    header.Decode(bytes);
    if (!HasArchiveSignature(header.Signature)) throw EInvalidHeader();
    if (header.ArchiveType != caMulti) throw EInvalidHeaderArchiveType();
    CompressID.assign(header.CompressID, 3);
    RecognizeMethod(CompressID);
  } else {
    // Too short for a header: an empty archive, unless it is the start of one that was cut.
    if (remaining > 0) {
      const int64_t start = archive.GetPosition();
      uint8_t bytes[kArchiveHeaderSize];
      const int64_t got = archive.Read(bytes, remaining);
      if (got == remaining && StartsLikeArchive(bytes, static_cast<size_t>(got)))
        throw ETruncatedArchive(start + remaining,
                                static_cast<int64_t>(kArchiveHeaderSize) - remaining, false);
      archive.SetPosition(start);
    }
    InitArchiveHeader(header, CompressID, caMulti, 0);
  }
}

void TCompress::InitArchiveHeader(TArchiveHeader& header, const std::string& CompressID,
                                  uint8_t ArchiveType, Longint TotalSize) const {
  presetup::InitArchiveHeader(header, CompressID, ArchiveType, TotalSize, Key);
}

int TCompress::RecognizeMethod(const std::string& CompressID) {
  if (const TMethod* method = MethodOfID(CompressID)) return method->Index;
  if (OnRecognize) {
    bool recognized = false;
    OnRecognize(CompressID, recognized);
    if (recognized) return kMethodCustom;
  }
  throw EUnrecognizedCompressionMethod(CompressID);
}

bool TCompress::ReadEntryHeader(TStream& archive, TEntryHeader& header, std::string& name) {
  uint8_t bytes[kEntryHeaderSize];
  if (archive.Read(bytes, kEntryHeaderSize) != static_cast<int64_t>(kEntryHeaderSize)) return false;
  header.Decode(bytes);
  name.clear();
  if (header.NameLength > kShortStringMax) return true;  // the caller decides what it means
  name.resize(header.NameLength);
  return archive.Read(name.data(), header.NameLength) == header.NameLength;
}

bool StartsWithArchiveHeader(TStream& stream) {
  return ArchiveSignatureAt(stream, 0);
}

int64_t ForEachArchive(TStream& stream, TCompress& c,
                       const std::function<void(TStream&, int64_t offset)>& fn) {
  const int64_t size = stream.GetSize();
  int64_t offset = 0;
  for (;;) {
    stream.SetPosition(offset);
    fn(stream, offset);
    if (c.ArchiveEnd <= offset) return offset;  // an empty archive: nothing follows it
    offset = c.ArchiveEnd;
    if (offset >= size) return offset;
    // A further archive starts with the signature; a cut one with as much of it as is left, and
    // its walk then reports the cut.
    uint8_t head[sizeof kArchiveSignature];
    const int64_t count = std::min<int64_t>(size - offset, static_cast<int64_t>(sizeof head));
    stream.SetPosition(offset);
    if (stream.Read(head, count) != count || !StartsLikeArchive(head, static_cast<size_t>(count)))
      return offset;
  }
}

bool NameInList(const TStrings* FileList, const std::string& name) {
  if (!FileList) return false;
  for (const std::string& wanted : *FileList)
    if (SameTextAscii(wanted, name)) return true;
  return false;
}

int64_t TCompress::FreeBytesFor(const std::string& path) const {
  if (PathForm == TPathForm::Host || !IsDrivePath(path))
    return FreeBytesAt(path, PathForm);  // the file system it lands on, not a drive's
  std::string upper = UpperCaseAscii(path);
  int drive = 0;
  if (upper.size() >= 2 && upper[1] == ':') drive = static_cast<unsigned char>(upper[0]) - 64;
  return (drive >= 0 && drive <= 26) ? DiskFree(static_cast<uint8_t>(drive)) : -1;
}

Longint TCompress::FreeSpaceFor(const std::string& path) const {
  int64_t value = INT32_MAX;
  if (!CheckSpaceBeforeExpand) return INT32_MAX;
  const int64_t free = FreeBytesFor(path);
  if (free >= 0) value = free < INT32_MAX ? free : INT32_MAX;
  if (value < INT32_MAX && FileExists(path, PathForm)) {
    try {
      TFileStream existing(path, TFileMode::fmOpenRead, PathForm);
      value += existing.GetSize();
    } catch (const Exception& e) {
      throw EInOutError(e.Message, 0);
    }
  }
  return static_cast<Longint>(value < INT32_MAX ? value : INT32_MAX);
}

void CreateDirectoryPath(const std::string& pathIn, TPathForm form) {
  std::string path = pathIn;
  if (path.empty()) return;
  if (path.back() == '/' || (form == TPathForm::Program && path.back() == '\\')) path.pop_back();
  // Stop at a drive root ("C:") or at nothing; a short relative name is still a directory.
  if (path.empty() || (form == TPathForm::Program && path.size() == 2 && path[1] == ':') ||
      DirectoryPresent(path, form))
    return;
  std::string parent = DirectoryPart(path, form);
  if (!parent.empty() && parent.size() < path.size()) CreateDirectoryPath(parent, form);
  if (!CreateDir(path, form)) throw EInOutError("Unable to create directory \"" + path + "\"", 0);
}

bool DirectoryPresent(const std::string& pathIn, TPathForm form) {
  std::string path = pathIn;
  if (!path.empty() && path.back() == SeparatorOf(form)) path.pop_back();
  if (form == TPathForm::Host) {
    const int attributes = FileGetAttr(path.empty() ? "/" : path, form);
    return attributes >= 0 && (attributes & faDirectory) != 0;
  }
  if (path.size() == 2 && path[1] == ':') path += "\\*.*";
  TSearchRec found;
  return FindFirst(path, faDirectory, found) == 0 && (found.Attr & faDirectory) != 0;
}

}  // namespace presetup
