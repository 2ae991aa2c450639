// presetup-kit pack, inspect and unpack: the installer as a stub with its payload appended.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "compress/archive_format.h"
#include "compress/common/exceptions.h"
#include "compress/tcompress.h"
#include "kit/installer_report.h"
#include "kit/kit_cli.h"
#include "kit/kit_commands.h"
#include "kit/pack_checks.h"
#include "payload/payload_layout.h"
#include "platform/codepage.h"
#include "platform/console_output.h"
#include "platform/files.h"
#include "platform/host_files.h"
#include "platform/process.h"
#include "platform/stream.h"

namespace presetup::kit {
namespace {

// The names unpack writes into its directory, and pack's counterparts.
constexpr const char* kStubName = "stub";
constexpr const char* kTextsName = "texts";

// Sized from the file length and read in one call, so the whole file is held in memory.
std::string ReadWholeFile(const std::string& path) {
  TFileStream file(path, TFileMode::fmOpenRead, TPathForm::Host);
  std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
  file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// What a blob holds: the archives stored back to back in it and their entries, or why not.
std::string DescribeBlob(const TBlobSummary& blob) {
  // A blob without an archive header is shown as empty or by its first bytes. A header with damage
  // ends the description at the damage.
  if (!blob.IsArchive)
    return blob.Empty ? "empty" : "no archive header (begins " + blob.FirstBytes + ")";
  if (!blob.Damage.empty()) return "archive header, but damaged: " + EscapeForDisplay(blob.Damage);
  const size_t archives = blob.Archives.size();
  size_t entries = 0;
  std::string ids;
  // Entries are summed over all archives. Each archive's id is added unless the list already
  // contains it, so a repeated id shows once.
  for (const TBlobArchive& archive : blob.Archives) {
    entries += archive.Names.size();
    if (ids.find(archive.Id) == std::string::npos) ids += (ids.empty() ? "" : ", ") + archive.Id;
  }
  std::string text = std::to_string(archives) + (archives == 1 ? " archive" : " archives") + " (" +
                     EscapeForDisplay(ids) + "), " + std::to_string(entries) +
                     (entries == 1 ? " entry" : " entries");
  if (blob.After > 0)
    text += ", " + Plural(blob.After, "byte", "bytes") + " after the last archive";
  return text;
}

void RefuseExisting(const std::string& path, bool force) {
  if (!force && HostPathExists(path)) throw EFileExists(path);
}

#ifndef PRESETUP_STUB_DIRS
// With no folder list built in, the loop below tries only the kit's own folder.
#define PRESETUP_STUB_DIRS ""
#endif
#ifndef PRESETUP_EXE_SUFFIX
#define PRESETUP_EXE_SUFFIX ""
#endif

// The stub pack uses without --stub: the flavour asked for, else the native one where it is
// there and the console one otherwise, looked for in the folders (colon-separated, relative to
// the kit's own folder) where an installation or the build tree keeps them.
std::string DefaultStub(const std::string& flavour) {
  // Without a flavour, both names are tried, native first. Any flavour other than the two leaves
  // the list empty and is refused.
  std::vector<std::string> names;
  if (flavour.empty() || flavour == "native") names.push_back("presetup");
  if (flavour.empty() || flavour == "console") names.push_back("presetup-console");
  if (names.empty())
    throw UsageError("unknown flavour '" + flavour + "' (choose native or console)");
  const std::string self = ExecutablePath();
  // The kit's folder is the executable path up to its last slash or backslash, with that slash
  // kept.
  const size_t slash = self.find_last_of("/\\");
  if (slash == std::string::npos)
    throw UsageError("cannot tell where presetup-kit lies to find its stubs; give --stub STUB");
  const std::string here = self.substr(0, slash + 1);
  std::vector<std::string> tried;
  for (const std::string& name : names) {
    const std::string dirs = PRESETUP_STUB_DIRS;
    // Splits the colon-separated list, and the <= test also tries the empty segment after a
    // trailing colon. With "bin:lib" and no suffix, the candidates are here + "bin/presetup", then
    // here + "lib/presetup". Every folder is tried for native before any is tried for console,
    // because names is the outer loop.
    for (size_t start = 0; start <= dirs.size();) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string path = here + dirs.substr(start, end - start) + "/" + name + PRESETUP_EXE_SUFFIX;
      if (FileExists(path, TPathForm::Host)) return path;
      tried.push_back(path);
      start = end + 1;
    }
  }
  // Every path tried is listed, so the error shows where stubs were expected.
  std::string list;
  for (const std::string& path : tried) list += (list.empty() ? "" : ", ") + path;
  throw UsageError("no stub found (looked for " + list + "); give --stub STUB");
}

}  // namespace

// where is set before each step to the file that step reads or writes, so a failure is reported
// under that file. Each assignment replaces the last one, so the order of the steps decides which
// file is named.
int RunPack(const TOptions& options, std::string& where) {
  where = "pack";
  for (const char* required : {"--texts", "--setup", "--data", "--output"})
    if (!options.Has(required)) throw UsageError(std::string("pack needs ") + required);
  if (!options.Positional().empty())
    throw UsageError("unexpected argument '" + options.Positional()[0] + "'");
  const std::string output = options.Value("--output");
  // Checked before any input is opened, so an existing output is refused without work. The output
  // is written only after every input has passed its checks.
  RefuseExisting(output, options.Has("--force"));

  where = options.Value("--texts");
  TInstallerTexts texts = ParseTextsFile(ReadWholeFile(where));

  if (options.Has("--stub") && options.Has("--flavour"))
    throw UsageError("give --stub or --flavour, not both");
  where = options.Has("--stub") ? options.Value("--stub") : DefaultStub(options.Value("--flavour"));
  const std::string stubPath = where;
  TFileStream stub(where, TFileMode::fmOpenRead, TPathForm::Host);
  CheckStub(stub);
  const int64_t stubSize = stub.GetSize();
  // The payload is written right behind the stub, since stubSize is passed as its offset. The
  // stub's size is therefore the payload offset that the trailer must be able to hold.
  if (stubSize > kMaxPayloadOffset)
    throw DataError("the stub is " + std::to_string(stubSize) +
                    " bytes; the trailer locates a payload only up to " +
                    std::to_string(kMaxPayloadOffset) + " bytes into the file");
  THostFileInfo stubInfo;
  // Read only for its permission bits, which the output inherits.
  HostFileInfo(where, stubInfo);

  where = options.Value("--setup");
  TFileStream setup(where, TFileMode::fmOpenRead, TPathForm::Host);
  // The setup archive must begin with an archive header even with --any-setup, which skips only
  // CheckSetupArchive.
  if (!StartsWithArchiveHeader(setup))
    throw DataError("does not begin with an archive header; the stub could not expand it");
  if (!options.Has("--any-setup")) CheckSetupArchive(setup);
  const int64_t setupSize = setup.GetSize();

  where = options.Value("--data");
  TFileStream data(where, TFileMode::fmOpenRead, TPathForm::Host);
  // The data file is taken as it stands and left unchecked.
  const int64_t dataSize = data.GetSize();

  where = output;
  WriteFileAtomically(
      output,
      [&](TStream& out) {
        out.CopyFrom(stub, stubSize);
        WritePayload(out, stubSize, texts, setup, setupSize, data, dataSize);
      },
      HostCreationMode((stubInfo.Mode & 0777) | 0644));
  if (!options.Has("--quiet")) {
    if (options.Has("--verbose"))
      PrintText(stdout, "stub: %s\n", EscapeHostForDisplay(stubPath).c_str());
    THostFileInfo outInfo;
    HostFileInfo(output, outInfo);
    PrintText(stdout, "%s: %lld bytes (stub %lld, setup archive %lld, data archive %lld)\n",
              EscapeHostForDisplay(output).c_str(), static_cast<long long>(outInfo.Size),
              static_cast<long long>(stubSize), static_cast<long long>(setupSize),
              static_cast<long long>(dataSize));
  }
  return kExitOk;
}

int RunInspect(const TOptions& options, std::string& installer) {
  if (options.Positional().size() != 1) throw UsageError("inspect needs one installer");
  // installer is the caller's report name. It is set before opening, so a failure to open is
  // reported under it.
  installer = options.Positional()[0];
  TFileStream file(installer, TFileMode::fmOpenRead, TPathForm::Host);
  TInstallerLayout layout = ReadInstallerLayout(file);
  // A problem does not stop the report: JSON or the text listing is printed in full first, and the
  // exit status comes from Report afterwards. --quiet prints nothing but still returns that
  // status.
  const std::string problem = layout.Problem();
  if (options.Has("--json")) {
    const auto json = InspectJson(installer, file, layout);
    PrintText(stdout, "%s\n",
              json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return problem.empty() ? kExitOk : Report(installer, DataError(problem));
  }
  if (options.Has("--quiet"))
    return problem.empty() ? kExitOk : Report(installer, DataError(problem));

  PrintText(stdout, "file:          %s (%lld bytes)\n", EscapeHostForDisplay(installer).c_str(),
            static_cast<long long>(layout.FileSize));
  if (layout.CertificateSize > 0)
    PrintText(stdout, "signature:     %lld bytes of certificates at %lld\n",
              static_cast<long long>(layout.CertificateSize),
              static_cast<long long>(layout.CertificateStart));
  if (layout.HasTrailer) {
    const uint8_t* t = layout.Trailer.Bytes;
    PrintText(stdout, "trailer:       %02X %02X %02X %02X", t[0], t[1], t[2], t[3]);
    // The offset is shown beside the trailer bytes it comes from: the first two bytes read as a
    // little-endian number, times ten, plus the third byte.
    if (layout.Trailer.MarkerValid())
      PrintText(stdout, " (payload at %u = %u * 10 + %u)\n", layout.PayloadOffset,
                t[0] + 256u * t[1], t[2]);
    else
      PrintText(stdout, " (marker wrong: no payload)\n");
  }
  if (layout.HasTrailer && layout.Trailer.MarkerValid()) {
    if (layout.Separator >= 0) PrintText(stdout, "separator:     0x%02X\n", layout.Separator);
    PrintText(stdout, "strings:\n");
    for (int slot = 1; slot <= kPayloadStringCount; ++slot) {
      // Two slots carry the archive sizes. Every other slot takes its key from kTextKeys, which is
      // indexed from zero while slots count from one.
      const char* key = slot == kSetupSizeSlot  ? "setup_size"
                        : slot == kDataSizeSlot ? "data_size"
                                                : kTextKeys[slot - 1].Key;
      const std::string& text = layout.Table.Strings[static_cast<size_t>(slot)];
      PrintText(stdout, "  %2d %-15s %3zu \"%s\"\n", slot, key, text.size(),
                EscapeForDisplay(text).c_str());
    }
    if (!layout.Table.Complete) PrintText(stdout, "  (the file ends inside the strings)\n");
    PrintText(stdout, "data start:    %lld\n", static_cast<long long>(layout.SetupStart));
    if (layout.SizesValid) {
      const int64_t trailerStart = layout.TrailerEnd - kTrailerSize;
      struct {
        const char* label;
        int64_t start, size;
      } const blobs[] = {{"setup archive", layout.SetupStart, layout.SetupSize},
                         {"data archive ", layout.DataStart, layout.DataSize}};
      for (const auto& blob : blobs) {
        // A blob is summarized only when it ends at or before the trailer, so the window never
        // reads into the trailer. Otherwise summary stays empty and no names are listed.
        bool fits = blob.start + blob.size <= trailerStart;
        PrintText(stdout, "%s: %lld bytes at %lld, %s", blob.label,
                  static_cast<long long>(blob.size), static_cast<long long>(blob.start),
                  fits ? "within the file" : "runs past the trailer");
        TBlobSummary summary;
        if (fits) {
          TStreamWindow window(file, blob.start, blob.size);
          summary = SummarizeBlob(window);
          PrintText(stdout, ", %s", DescribeBlob(summary).c_str());
        }
        PrintText(stdout, "\n");
        for (const TBlobArchive& archive : summary.Archives)
          for (const std::string& name : archive.Names)
            PrintText(stdout, "    %s\n", EscapeForDisplay(name).c_str());
      }
      // The gap between the end of the payload and the trailer: 1 to 7 bytes are taken as signing
      // alignment, anything larger as unused space, and no gap prints nothing.
      const int64_t gap = trailerStart - layout.PayloadEnd;
      if (gap > 0 && gap < 8)
        PrintText(stdout, "padding:       %s before the trailer (aligned for signing)\n",
                  Plural(gap, "byte", "bytes").c_str());
      else if (gap > 0)
        PrintText(stdout, "unused:        %s between the archives and the trailer\n",
                  Plural(gap, "byte", "bytes").c_str());
    }
  }
  if (!problem.empty()) return Report(installer, DataError(problem));
  return kExitOk;
}

int RunUnpack(const TOptions& options, std::string& installer) {
  if (options.Positional().size() != 1) throw UsageError("unpack needs one installer");
  if (!options.Has("--directory")) throw UsageError("unpack needs -d DIR");
  installer = options.Positional()[0];
  const std::string dir = options.Value("--directory");
  TFileStream file(installer, TFileMode::fmOpenRead, TPathForm::Host);
  TInstallerLayout layout = ReadInstallerLayout(file);
  // A damaged layout is refused before any directory or file is created.
  if (std::string problem = layout.Problem(); !problem.empty()) throw DataError(problem);
  TInstallerTexts texts;
  // Only the text slots, 1 to kTextSlotCount, are copied into texts.
  for (int slot = 1; slot <= kTextSlotCount; ++slot)
    texts[static_cast<size_t>(slot)] = layout.Table.Strings[static_cast<size_t>(slot)];
  const std::string textsFile = FormatTextsFile(texts);

  if (!HostPathExists(dir)) CreateDirectoryPath(dir, TPathForm::Host);
  const std::string base = dir + "/";
  const bool force = options.Has("--force");
  // All four targets are checked before the first is written, so a refusal leaves no file written.
  for (const char* name : {kStubName, kTextsName, kSetupArchiveName, kDataArchiveName})
    RefuseExisting(base + name, force);

  struct {
    const char* name;
    int64_t start, size;
    uint32_t mode;
  } const parts[] = {{kStubName, 0, layout.PayloadOffset, 0755},
                     {kSetupArchiveName, layout.SetupStart, layout.SetupSize, 0644},
                     {kDataArchiveName, layout.DataStart, layout.DataSize, 0644}};
  for (const auto& part : parts) {
    WriteFileAtomically(
        base + part.name,
        [&](TStream& out) {
          // Each part seeks first, because the parts share one stream and are read in turn.
          file.SetPosition(part.start);
          // Only the stub of a signed installer takes the in-memory path. name is compared as a
          // pointer, which matches because parts holds kStubName itself.
          if (part.name != kStubName || layout.CertificateSize == 0) {
            out.CopyFrom(file, part.size);
            return;
          }
          // The stub of a signed installer points at the certificates behind the payload.
          TMemoryStream stub;
          stub.CopyFrom(file, part.size);
          // ForgetSignature works on the in-memory copy, so the installer file itself is only
          // read.
          ForgetSignature(stub);
          out.WriteBuffer(stub.Data().data(), part.size);
        },
        HostCreationMode(part.mode));
  }
  WriteFileAtomically(
      base + kTextsName,
      [&](TStream& out) {
        out.WriteBuffer(textsFile.data(), static_cast<int64_t>(textsFile.size()));
      },
      HostCreationMode(0644));
  if (!options.Has("--quiet"))
    for (const char* name : {kStubName, kTextsName, kSetupArchiveName, kDataArchiveName}) {
      std::string line = EscapeHostForDisplay(base + name);
      if (options.Has("--verbose")) {
        THostFileInfo info;
        // The size is added only when the file's information can be read. Otherwise the path is
        // printed alone.
        if (HostFileInfo(base + name, info) == 0) line += "  " + Plural(info.Size, "byte", "bytes");
      }
      PrintText(stdout, "%s\n", line.c_str());
    }
  return kExitOk;
}

}  // namespace presetup::kit
