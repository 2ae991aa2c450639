/*
 * Opens the input for the reading commands and splits it into parts. A file that begins with an
 * archive, or that has no valid installer trailer, becomes one part spanning the whole file. An
 * installer becomes a setup part and a data part, taken from its payload layout. ForEachArchive
 * walks each archive part, reading installer parts through a window, and passes the other parts to
 * a separate callback. The free helpers route extract's names to parts and word the messages.
 */
#include "kit/archive_source.h"

#include "kit/kit_cli.h"
#include "payload/payload_layout.h"
#include "platform/dos_path.h"

namespace presetup::kit {
namespace {

// "-" is standard input, read whole: the walk needs a stream it can seek in.
std::unique_ptr<TStream> OpenSource(const std::string& path) {
  if (IsStandardStream(path)) return std::make_unique<TMemoryStream>(ReadStandardInput());
  return std::make_unique<TFileStream>(path, TFileMode::fmOpenReadExclusive, TPathForm::Host);
}

}  // namespace

TArchiveSource::TArchiveSource(const std::string& path) : file_(OpenSource(path)) {
  const int64_t size = file_->GetSize();
  // Probing the header moves the stream, hence the rewind. A file that begins with an archive
  // header is never read as an installer.
  const bool archive = StartsWithArchiveHeader(*file_);
  file_->SetPosition(0);
  if (!archive) {
    TInstallerLayout layout = ReadInstallerLayout(*file_);
    // Only a trailer with a valid marker makes an installer. Anything else falls through to a
    // single part spanning the file.
    if (layout.HasTrailer && layout.Trailer.MarkerValid()) {
      if (const std::string problem = layout.Problem(); !problem.empty())
        throw DataError("an installer, but damaged: " + problem);
      installer_ = true;
      parts_.push_back({kSetupArchiveName, layout.SetupStart, layout.SetupSize, true});
      parts_.push_back({kDataArchiveName, layout.DataStart, layout.DataSize, true});
      // Any file may serve as the data blob; the setup archive is read as an archive regardless,
      // so that one that is none is reported as damaged.
      TStreamWindow data(*file_, layout.DataStart, layout.DataSize);
      parts_.back().IsArchive = StartsWithArchiveHeader(data);
      return;
    }
  }
  // Not an installer: the file is read as archives, and one that is none is reported as such.
  parts_.push_back({"", 0, size, true});
}

void TArchiveSource::ForEachArchive(
    TCompress& c, const std::function<void(const TArchivePart&, TStream&, int64_t)>& fn,
    const std::function<void(const TArchivePart&)>& notArchive, std::string& where) {
  // A copy kept so that where can be put back after each installer part. If a walk throws, the
  // restore is skipped and where still names the part.
  const std::string file = where;
  for (const TArchivePart& part : parts_) {
    if (!part.IsArchive) {
      notArchive(part);
      continue;
    }
    if (!installer_) {
      file_->SetPosition(0);
      // The whole file is walked from its start, so offsets are file offsets.
      presetup::ForEachArchive(*file_, c, [&](TStream& s, int64_t offset) { fn(part, s, offset); });
      continue;
    }
    where = file + ": " + part.Label;
    // The window makes offsets relative to the start of the part.
    TStreamWindow window(*file_, part.Start, part.Size);
    presetup::ForEachArchive(window, c, [&](TStream& s, int64_t offset) { fn(part, s, offset); });
    where = file;
  }
}

std::string PartName(const TArchivePart& part, const std::string& name) {
  return part.Label.empty() ? name : part.Label + "/" + name;
}

namespace {

// Whether the stored name begins with the part's label and a backslash.
bool NamesPart(const std::string& name, const TArchivePart& part) {
  // The length test comes first and keeps the index in range. The comparison ignores ASCII case,
  // so "VEK.DAT\SETUP.INF" names the vek.dat part, but "vek.dat" alone does not.
  return !part.Label.empty() && name.size() > part.Label.size() &&
         name[part.Label.size()] == '\\' &&
         UpperCaseAscii(name.substr(0, part.Label.size())) == UpperCaseAscii(part.Label);
}

}  // namespace

// With parts vek.dat and zdata1.dsk, the wanted names "vek.dat\A", "zdata1.dsk\B" and "C" give "A"
// and "C" for vek.dat. A part with an empty label never matches, so a plain archive file keeps
// every name.
TStrings WantedInPart(const TStrings& wanted, const TArchivePart& part,
                      const std::vector<TArchivePart>& parts) {
  TStrings list;
  for (const std::string& name : wanted) {
    if (NamesPart(name, part)) {
      list.push_back(name.substr(part.Label.size() + 1));
      continue;
    }
    bool other = false;
    for (const TArchivePart& p : parts) other = other || NamesPart(name, p);
    if (!other) list.push_back(name);
  }
  return list;
}

std::vector<std::string> FoundKeys(const TArchivePart& part, const std::string& name) {
  std::vector<std::string> keys = {UpperCaseAscii(name)};
  if (!part.Label.empty()) keys.push_back(UpperCaseAscii(part.Label + "\\" + name));
  return keys;
}

std::string NotArchiveText(const TArchivePart& part) {
  return part.Label + ": " + std::to_string(part.Size) +
         " bytes, not an archive (the installer copies them as they stand)";
}

void ReportNotice(const std::string& where, const TNotice& notice, const std::string& entry,
                  bool verbose) {
  // Entries beyond the total are always worded as a warning. Any other notice kind is taken as
  // leftover bytes and shown only with verbose.
  if (notice.Kind == TNoticeKind::EntriesBeyondTotal) {
    Note(where, "warning: " + Plural(notice.Count, "whole entry", "whole entries") + " of " +
                    Plural(notice.Bytes, "byte", "bytes") + " (the first \"" +
                    HostNameOf(notice.Name) + "\") follow" + (notice.Count == 1 ? "s" : "") +
                    " the archive's total size at offset " + std::to_string(notice.Offset) +
                    ": not part of the archive, unless its total is damaged");
    return;
  }
  if (verbose)
    Note(where, "note: \"" + entry + "\": " + Plural(notice.Count, "byte", "bytes") +
                    " of data left over behind the last code, ignored");
}

}  // namespace presetup::kit
