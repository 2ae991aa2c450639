// presetup-kit create, list, test and extract.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "compress/archive_writer.h"
#include "compress/exceptions.h"
#include "compress/methods.h"
#include "compress/tcompress.h"
#include "platform/codepage.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/host_files.h"
#include "platform/stream.h"
#include "tools/archive_listing.h"
#include "tools/archive_source.h"
#include "tools/kit_cli.h"
#include "tools/kit_commands.h"

namespace presetup::kit {
namespace {

// Collects the files named on the command line, relative to base, directories with their
// contents in name order.
void CollectInputs(const std::string& base, const std::string& relative,
                   std::vector<TArchiveInput>& inputs) {
  std::string host = base.empty() ? relative : base + "/" + relative;
  THostFileInfo st;
  if (int err = HostFileInfo(host, st); err != 0)
    throw EFOpenError(SystemErrorText("Cannot open", host, err));
  if (st.Kind == THostFileKind::Directory) {
    std::vector<std::string> names;
    if (int err = ListHostDirectory(host, names); err != 0)
      throw EFOpenError(SystemErrorText("Cannot open directory", host, err));
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      CollectInputs(base, relative == "." ? name : relative + "/" + name, inputs);
    return;
  }
  if (st.Kind != THostFileKind::File) throw DataError("\"" + host + "\" is not a regular file");
  // The stored name: relative, backslash-separated, in the archive's code page.
  std::string name;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    if (part == "..")
      throw UsageError("\"" + relative + "\" climbs out of the base directory; use -C DIR");
    if (!part.empty() && part != ".") name += (name.empty() ? "" : "\\") + part;
    start = end + 1;
  }
  if (!relative.empty() && relative[0] == '/')
    throw UsageError("\"" + relative + "\" is an absolute path; name files relative to -C DIR");
  std::string stored, bad;
  if (!ProgramNameOf(name, stored, &bad))
    throw DataError("\"" + relative + "\": the name holds " + bad +
                    ", which the archive's code page cannot store");
  TArchiveInput input;
  input.Name = stored;
  input.SourcePath = host;
  int attributes = FileGetAttr(host, TPathForm::Host);
  input.Attributes = static_cast<uint16_t>(attributes < 0 ? faArchive : attributes);
  input.DosDateTime = UnixToDosDateTime(st.ModifiedTime);
  inputs.push_back(std::move(input));
}

// Stored, or any method the component can write.
uint8_t ParseMethod(const std::string& text) {
  const TMethod* method = MethodOfName(text);
  if (method && (method->Index == kMethodStored || method->Encode)) return method->Index;
  std::string names;
  for (const TMethod& m : Methods())
    if (m.Index == kMethodStored || m.Encode)
      names += (names.empty() ? "" : ", ") + std::string(m.Name);
  throw UsageError("unknown method '" + text + "' (choose " + names + ")");
}

// The failed entries of a test or extract run: each is reported on its own line, naming the
// entry, and the run goes on with the next entry unless the failure leaves nothing to go on with
// (the output cannot be written, memory ran out).
class TEntryFailures {
 public:
  TEntryFailures(const std::string& archive, TProgressBar& bar) : archive_(archive), bar_(bar) {}

  void Add(const std::string& name, const std::exception& failure, bool& goOn) {
    bar_.Clear();
    ++count_;
    worst_ = std::max(worst_, Report(archive_ + ": " + name, failure));
    names_.insert(UpperCaseAscii(name));
    last_ = &failure;
    goOn = !(dynamic_cast<const EWriteError*>(&failure) ||
             dynamic_cast<const EInOutError*>(&failure) ||
             dynamic_cast<const EOutOfMemory*>(&failure) ||
             dynamic_cast<const std::bad_alloc*>(&failure));
  }
  // A failure that does not belong to one entry (a truncated archive, say).
  void Fail(int code) {
    ++count_;
    worst_ = std::max(worst_, code);
  }
  // Whether a failure that ended the run was already reported for its entry.
  bool Reported(const std::exception& failure) const { return last_ == &failure; }
  bool Named(const std::string& name) const { return names_.count(UpperCaseAscii(name)) != 0; }
  int Count() const { return count_; }
  int Worst() const { return worst_; }

 private:
  std::string archive_;
  TProgressBar& bar_;
  int count_ = 0;
  int worst_ = kExitOk;
  std::set<std::string> names_;
  const std::exception* last_ = nullptr;
};

}  // namespace

int RunCreate(const TArgs& args) {
  std::string archive;
  try {
    TOptions options(args, {{"--method", "-m", true},
                            kKey,
                            {"--lock", "", true},
                            {"--jobs", "-j", true},
                            {"--directory", "-C", true},
                            kForce,
                            kQuiet,
                            kVerbose});
    if (options.Positional().size() < 2) throw UsageError("create needs an archive and files");
    archive = options.Positional()[0];
    TArchiveOptions archiveOptions;
    archiveOptions.MethodIndex = ParseMethod(options.Value("--method", "lzh"));
    archiveOptions.Key = KeyOption(options);
    if (options.Has("--jobs")) {
      const int32_t jobs = options.IntValue("--jobs", 0);
      if (jobs < 1) throw UsageError("--jobs must be 1 or more");
      archiveOptions.Threads = static_cast<unsigned>(jobs);
    }
    archiveOptions.LockValue = options.IntValue("--lock", archiveOptions.Key != 0 ? 2 : 0);
    if (options.Has("--lock") && archiveOptions.Key == 0)
      throw UsageError("--lock needs a key (--key N or PRESETUP_KEY)");
    if (archiveOptions.LockValue != 0 && archiveOptions.LockValue != 1 &&
        archiveOptions.LockValue != 2)
      throw UsageError("--lock must be 1 or 2");
    if (archiveOptions.Key != 0 && archiveOptions.MethodIndex == kMethodStored)
      throw UsageError("stored entries cannot be locked; choose rle, lzh or lh5 with a key");
    if (!options.Has("--force") && HostPathExists(archive)) throw EFileExists(archive);

    std::vector<TArchiveInput> inputs;
    const std::string base = options.Value("--directory");
    for (size_t i = 1; i < options.Positional().size(); ++i)
      CollectInputs(base, options.Positional()[i], inputs);
    std::set<std::string> seen;
    for (const TArchiveInput& input : inputs)
      if (!seen.insert(UpperCaseAscii(input.Name)).second)
        throw UsageError("\"" + input.Name + "\" is named twice");

    // A failure leaves no half archive.
    TProgressBar bar;
    size_t done = 0;
    WriteFileAtomically(
        archive,
        [&](TStream& out) {
          WriteArchive(out, inputs, archiveOptions,
                       [&](const TArchiveInput& input, const TEntryHeader& entry) {
                         ++done;
                         bar.Show(input.Name, static_cast<int>(done * 100 / inputs.size()));
                         if (options.Has("--verbose")) {
                           bar.Clear();
                           std::printf("%s  %s %d -> %d\n", EscapeForDisplay(input.Name).c_str(),
                                       MethodLabel(entry.MethodIndex).c_str(), entry.ExpandedSize,
                                       entry.CompressedSize);
                         }
                       });
        },
        HostCreationMode(0666));
    return kExitOk;
  } catch (const std::exception& e) {
    return Report(archive, e);
  }
}

int RunList(const TArgs& args) {
  std::string archive;
  try {
    TOptions options(args, {{"--json", "", false}, kQuiet});
    if (options.Positional().size() != 1) throw UsageError("list needs one archive");
    archive = options.Positional()[0];
    std::fputs(ListArchives(archive, options.Has("--json")).c_str(), stdout);
    return kExitOk;
  } catch (const std::exception& e) {
    return Report(archive, e);
  }
}

int RunTest(const TArgs& args) {
  std::string archive;
  try {
    TOptions options(args, {kKey, kQuiet});
    if (options.Positional().size() != 1) throw UsageError("test needs one archive");
    archive = options.Positional()[0];
    const bool quiet = options.Has("--quiet");
    TCompress c;
    c.Key = KeyOption(options);
    TProgressBar bar;
    std::string current;
    c.OnShowProgress = [&](Longint& percent) { bar.Show(current, percent); };
    TEntryFailures failures(archive, bar);
    int tested = 0;
    try {
      TArchiveSource source(archive);
      source.ForEachArchive(
          c,
          [&](const TArchivePart& part, TStream& stream, int64_t) {
            c.WalkArchive(stream, [&](const TEntryHeader& e, const std::string& entryName,
                                      const std::string& compressId) {
              const std::string hostName = HostNameOf(entryName);  // as extract would write it
              const std::string name = PartName(part, hostName);
              current = name;
              TNullStream sink;
              ++tested;
              try {
                // Every check extract makes, the name included.
                CheckEntryName(hostName);
                c.ExpandStream(sink, stream, e.CompressedSize, e.ExpandedSize, e.Checksum,
                               e.MethodIndex, compressId, e.LockValue);
                bar.Clear();
                if (!quiet) std::printf("OK      %s\n", EscapeHostForDisplay(name).c_str());
              } catch (const std::exception& failure) {
                bool goOn = false;
                failures.Add(name, failure, goOn);
                if (!goOn) throw;
                if (!quiet) std::printf("FAILED  %s\n", EscapeHostForDisplay(name).c_str());
              }
              return true;
            });
          },
          [&](const TArchivePart& part) {
            if (!quiet) std::printf("%s\n", NotArchiveText(part).c_str());
          },
          archive);
    } catch (const std::exception& e) {
      if (failures.Reported(e)) return failures.Worst();
      bar.Clear();
      const int code = Report(archive, e);
      if (!quiet && tested > 0)
        std::printf("%d of %d %s OK before the failure\n", tested - failures.Count(), tested,
                    tested == 1 ? "entry" : "entries");
      return std::max(code, failures.Worst());
    }
    if (!quiet)
      std::printf("%d of %d %s OK\n", tested - failures.Count(), tested,
                  tested == 1 ? "entry" : "entries");
    return failures.Worst();
  } catch (const std::exception& e) {
    return Report(archive, e);
  }
}

int RunExtract(const TArgs& args) {
  std::string archive;
  try {
    TOptions options(args, {{"--directory", "-d", true}, kKey, kForce, kQuiet, kVerbose});
    if (options.Positional().empty()) throw UsageError("extract needs an archive");
    archive = options.Positional()[0];
    TStrings wanted;
    for (size_t i = 1; i < options.Positional().size(); ++i) {
      std::string name, bad;
      if (!ProgramNameOf(options.Positional()[i], name, &bad))
        throw UsageError("\"" + options.Positional()[i] + "\" holds " + bad +
                         ", which no name in an archive can hold");
      for (char& ch : name)
        if (ch == '/') ch = '\\';  // stored names separate with backslashes
      wanted.push_back(name);
    }
    const std::string dir = options.Value("--directory", ".");
    if (!HostPathExists(dir)) CreateDirectoryPath(dir, TPathForm::Host);

    TCompress c;
    c.PathForm = TPathForm::Host;
    c.SetTargetPath(dir);
    c.MakeDirectories = true;
    // A small archive can declare gigabytes; refuse an entry the disk cannot hold.
    c.CheckSpaceBeforeExpand = true;
    c.Key = KeyOption(options);
    const bool force = options.Has("--force");
    const bool verbose = options.Has("--verbose");
    TProgressBar bar;
    std::string current;
    c.OnCheckFile = [&](std::string& path, TCProcessMode) {
      if (!force && FileExists(path, TPathForm::Host)) throw EFileExists(path);
      current = path;
      bar.Show(current, 0);
      if (verbose) {
        bar.Clear();
        std::printf("%s\n", EscapeHostForDisplay(path).c_str());
      }
    };
    c.OnShowProgress = [&](Longint& percent) { bar.Show(current, percent); };
    // Each bad entry is reported by name and the others are still extracted.
    TEntryFailures failures(archive, bar);
    std::set<std::string> found;
    TArchivePart currentPart;
    c.OnEntryError = [&](const std::string& name, const std::exception& failure, bool& goOn) {
      for (const std::string& key : FoundKeys(currentPart, name)) found.insert(key);
      failures.Add(PartName(currentPart, name), failure, goOn);
    };
    try {
      TArchiveSource source(archive);
      source.ForEachArchive(
          c,
          [&](const TArchivePart& part, TStream& stream, int64_t) {
            // The parts of an installer go into folders of their names, as the installer has them.
            currentPart = part;
            c.SetTargetPath(part.Label.empty() ? dir : dir + "/" + part.Label);
            TStrings list = WantedInPart(wanted, part, source.Parts());
            c.ExpandArchiveStream(stream, wanted.empty() ? nullptr : &list);
            if (wanted.empty()) return;
            for (const std::string& path : list) {
              std::string name = path.substr(std::min(path.size(), c.TargetPath.size()));
              for (char& ch : name)
                if (ch == '/') ch = '\\';  // back to the stored form
              for (const std::string& key : FoundKeys(part, name)) found.insert(key);
            }
          },
          [&](const TArchivePart& part) {
            if (!options.Has("--quiet"))
              std::printf("%s; not extracted\n", NotArchiveText(part).c_str());
          },
          archive);
    } catch (const std::exception& e) {
      if (!failures.Reported(e)) failures.Fail(Report(archive, e));
    }
    bar.Clear();
    // The names written are host names; so are those compared and shown here.
    for (const std::string& name : wanted) {
      const std::string hostName = HostNameOf(name);
      if (!found.count(UpperCaseAscii(hostName)) && !failures.Named(hostName))
        failures.Fail(Report(archive, DataError("\"" + hostName + "\" is not in the archive")));
    }
    // One failure is its own line; several end with a count.
    if (failures.Count() > 1)
      std::fprintf(stderr, "presetup-kit: %s: %d failures\n", EscapeHostForDisplay(archive).c_str(),
                   failures.Count());
    return failures.Worst();
  } catch (const std::exception& e) {
    return Report(archive, e);
  }
}

}  // namespace presetup::kit
