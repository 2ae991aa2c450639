// What the reading commands (list, test, extract) walk: an archive, a blob of archives back to
// back, or a packed installer, whose setup archive and data blob are read as two parts named
// after the files the installer writes (vek.dat, zdata1.dsk).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compress/tcompress.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace presetup::kit {

struct TArchivePart {
  std::string Label;  // "" for an archive file; "vek.dat" or "zdata1.dsk" in an installer
  int64_t Start = 0;  // where the part begins in the file
  int64_t Size = 0;
  bool IsArchive = true;  // false for a data blob that is not an archive (any file may be one)
};

class TArchiveSource {
 public:
  // Opens the file ("-": standard input); an installer is told by its payload when the file does
  // not begin with an archive. Raises DataError for an installer whose payload does not hold
  // together.
  explicit TArchiveSource(const std::string& path);

  const std::vector<TArchivePart>& Parts() const { return parts_; }

  // Runs fn for each archive of each part, in order, with the stream positioned at the archive
  // and its offset within the part; notArchive is told of each part that is no archive. While a
  // part of an installer is walked, where (the name failures are reported under) names it too:
  // "FILE: vek.dat"; it is set back once the walk has ended.
  void ForEachArchive(TCompress& c,
                      const std::function<void(const TArchivePart&, TStream&, int64_t)>& fn,
                      const std::function<void(const TArchivePart&)>& notArchive,
                      std::string& where);

 private:
  std::unique_ptr<TStream> file_;
  std::vector<TArchivePart> parts_;
  bool installer_ = false;
};

// The name shown for an entry of a part: "vek.dat/NAME" in an installer, NAME alone otherwise.
std::string PartName(const TArchivePart& part, const std::string& name);

// The NAMEs given to extract (stored form, backslash-separated) that apply to a part: those that
// name no part, and those that begin with its label ("vek.dat\NAME"), without it.
TStrings WantedInPart(const TStrings& wanted, const TArchivePart& part,
                      const std::vector<TArchivePart>& parts);

// The names under which an entry of the part answers a NAME: its own, in an installer also the
// one with its part ("vek.dat\NAME"); in upper case.
std::vector<std::string> FoundKeys(const TArchivePart& part, const std::string& name);

// What a reading command says of a part that is no archive.
std::string NotArchiveText(const TArchivePart& part);

// What list, test and extract say of a notice of the component, under where: whole entries
// behind an archive's total size are a warning line, bytes left over in the data of an entry
// (entry: the one being expanded) a note that only verbose shows.
void ReportNotice(const std::string& where, const TNotice& notice, const std::string& entry,
                  bool verbose);

}  // namespace presetup::kit
