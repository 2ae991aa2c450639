#include "stub/payload_commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "compress/methods.h"
#include "compress/tcompress.h"
#include "payload/payload_layout.h"
#include "platform/codepage.h"
#include "platform/console_output.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/stream.h"
#include "stub/exit_status.h"
#include "stub/presetup_texts.h"

namespace presetup {
namespace {

// A failure that ends a command with its exit status; the message says what and where.
class ECommandFailed : public Exception {
 public:
  ECommandFailed(int status, const std::string& message) : Exception(message), Status(status) {}
  int Status;
};

struct TBlob {
  const char* Label;
  int64_t Start;
  int64_t Size;
  bool Setup;  // the setup archive: one archive, as the program expands it
};

using TVisitor = std::function<void(TStream& stream, const TEntryHeader& entry,
                                    const std::string& name, const std::string& compressId)>;

// The installer file, its layout judged sound.
class TInstaller {
 public:
  explicit TInstaller(const std::string& ownFile) {
    try {
      file_ = std::make_unique<TFileStream>(ownFile, TFileMode::fmOpenRead, TPathForm::Host);
      layout_ = ReadInstallerLayout(*file_);
    } catch (const Exception& e) {
      throw ECommandFailed(kExitDamaged, std::string("cannot read the installer: ") + e.what());
    }
    if (const std::string problem = layout_.Problem(); !problem.empty())
      throw ECommandFailed(kExitDamaged, problem);
    // What the run would refuse to copy is no sound installer either.
    if (!ArchivesEndAtTrailer(*file_, layout_.PayloadEnd))
      throw ECommandFailed(
          kExitDamaged, "the sizes do not match the file: the archives end " +
                            std::to_string(layout_.TrailerEnd - kTrailerSize - layout_.PayloadEnd) +
                            " byte(s) before the trailer");
  }

  const TInstallerLayout& Layout() const { return layout_; }
  TBlob Setup() const { return {"setup archive", layout_.SetupStart, layout_.SetupSize, true}; }
  TBlob Data() const { return {"data archive", layout_.DataStart, layout_.DataSize, false}; }

  // Walks every entry of a blob, archive by archive (onArchive is told where each begins).
  // False for a data archive that holds no archive at all: any file may serve as one.
  bool Walk(const TBlob& blob, const TVisitor& visit,
            const std::function<void(int64_t offset)>& onArchive = nullptr) {
    TStreamWindow window(*file_, blob.Start, blob.Size);
    if (!blob.Setup && !StartsWithArchiveHeader(window)) return false;
    TCompress c;
    std::string current;
    auto walk = [&](TStream& stream, int64_t offset) {
      if (onArchive) onArchive(offset);
      c.WalkArchive(stream, [&](const TEntryHeader& entry, const std::string& name,
                                const std::string& compressId) {
        current = name;
        visit(stream, entry, name, compressId);
        current.clear();
        return true;
      });
    };
    try {
      if (blob.Setup)
        walk(window, 0);
      else
        ForEachArchive(window, c, walk);
    } catch (const ECommandFailed&) {
      throw;
    } catch (const Exception& e) {
      const std::string where = current.empty() ? "" : EscapeForDisplay(current) + ": ";
      throw ECommandFailed(kExitDamaged, std::string(blob.Label) + ": " + where + e.what());
    }
    return true;
  }

  // Expands the setup archive into the component's target.
  void ExpandSetup(TCompress& c) {
    TStreamWindow window(*file_, layout_.SetupStart, layout_.SetupSize);
    c.ExpandArchiveStream(window, nullptr);
  }

  void CopyBlob(const TBlob& blob, TStream& out) {
    TStreamWindow window(*file_, blob.Start, blob.Size);
    out.CopyFrom(window, blob.Size);
  }

 private:
  std::unique_ptr<TFileStream> file_;
  TInstallerLayout layout_;
};

// Expands one entry into nothing, which verifies its data and checksum.
void VerifyEntry(TStream& stream, const TEntryHeader& e, const std::string& compressId) {
  TCompress c;
  TNullStream sink;
  c.ExpandStream(sink, stream, e.CompressedSize, e.ExpandedSize, e.Checksum, e.MethodIndex,
                 compressId, e.LockValue);
}

// Verifies both blobs; the number of entries of each, -1 for a data archive that is none.
void VerifyPayload(TInstaller& installer, long counts[2]) {
  const TBlob blobs[] = {installer.Setup(), installer.Data()};
  for (int i = 0; i < 2; ++i) {
    counts[i] = 0;
    const bool walked =
        installer.Walk(blobs[i], [&](TStream& stream, const TEntryHeader& e, const std::string&,
                                     const std::string& compressId) {
          VerifyEntry(stream, e, compressId);
          ++counts[i];
        });
    if (!walked) counts[i] = -1;
  }
}

// Runs a command and turns its failure into one line on Err and the exit status.
int Run(const TPayloadCommand& command, const std::function<int()>& body) {
  try {
    return body();
  } catch (const ECommandFailed& e) {
    PrintText(command.Err, "%s: %s\n", command.Program.c_str(), e.what());
    return e.Status;
  } catch (const std::exception& e) {
    PrintText(command.Err, "%s: %s\n", command.Program.c_str(), e.what());
    return kExitDamaged;
  }
}

}  // namespace

int ListPayload(const TPayloadCommand& command) {
  return Run(command, [&] {
    TInstaller installer(command.OwnFile);
    const TPayloadStrings& strings = installer.Layout().Table.Strings;
    std::FILE* out = command.Out;
    PrintText(out, "texts:\n");
    for (const TTextKey& key : kTextKeys)
      PrintText(out, "  %-15s \"%s\"\n", key.Key,
                EscapeForDisplay(strings[static_cast<size_t>(key.Slot)]).c_str());
    for (const TBlob& blob : {installer.Setup(), installer.Data()}) {
      PrintText(out, "%s: %lld bytes\n", blob.Label, static_cast<long long>(blob.Size));
      const bool walked = installer.Walk(
          blob,
          [&](TStream&, const TEntryHeader& e, const std::string& name, const std::string&) {
            PrintText(out, "  %10d  %-3s  %s\n", e.ExpandedSize, MethodLabel(e.MethodIndex).c_str(),
                      EscapeForDisplay(name).c_str());
          },
          [&](int64_t offset) {
            if (!blob.Setup)
              PrintText(out, "  archive at offset %lld:\n", static_cast<long long>(offset));
          });
      if (!walked) PrintText(out, "  (no archive: the setup program reads it as it is)\n");
    }
    return kExitSuccess;
  });
}

int CheckPayload(const TPayloadCommand& command) {
  return Run(command, [&] {
    TInstaller installer(command.OwnFile);
    long counts[2];
    VerifyPayload(installer, counts);
    PrintText(command.Out, "OK: setup archive %ld entries, data archive %s\n", counts[0],
              counts[1] < 0 ? "not an archive" : (std::to_string(counts[1]) + " entries").c_str());
    return kExitSuccess;
  });
}

int ExtractPayload(const TPayloadCommand& command, const std::string& directory, bool force) {
  return Run(command, [&] {
    TInstaller installer(command.OwnFile);
    long counts[2];
    VerifyPayload(installer, counts);
    // Every name is judged before anything is written.
    // Names are written under their host form (UTF-8 on a POSIX host).
    auto refuseExisting = [&](const std::string& name) {
      std::string hostName = HostNameOf(name);
      for (char& ch : hostName)
        if (ch == '\\') ch = '/';
      const std::string path = directory + "/" + hostName;
      if (!force && FileExists(path, TPathForm::Host))
        throw ECommandFailed(kExitExpansionFailed,
                             EscapeHostForDisplay(path) + " exists (--force replaces it)");
    };
    installer.Walk(installer.Setup(),
                   [&](TStream&, const TEntryHeader&, const std::string& name, const std::string&) {
                     CheckEntryName(name);
                     refuseExisting(name);
                   });
    refuseExisting(kDataArchiveName);

    try {
      CreateDirectoryPath(directory, TPathForm::Host);
      // Names stay relative to the directory, however long its own path is.
      if (!ChDir(directory, TPathForm::Host))
        throw EInOutError("Cannot enter directory \"" + EscapeHostForDisplay(directory) +
                              "\": " + std::strerror(errno),
                          errno);
      TCompress c;
      c.PathForm = TPathForm::Host;
      c.MakeDirectories = true;
      c.CheckSpaceBeforeExpand = true;
      installer.ExpandSetup(c);
      TFileStream data(kDataArchiveName, TFileMode::fmCreate);
      installer.CopyBlob(installer.Data(), data);
    } catch (const Exception& e) {
      throw ECommandFailed(kExitExpansionFailed, e.what());
    }
    PrintText(command.Out, "%ld files and %s written into %s\n", counts[0], kDataArchiveName,
              EscapeHostForDisplay(directory).c_str());
    return kExitSuccess;
  });
}

}  // namespace presetup
