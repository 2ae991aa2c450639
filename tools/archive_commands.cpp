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
#include "tools/kit_cli.h"
#include "tools/kit_commands.h"

namespace presetup::kit {
namespace {

std::string FormatDate(const TEntryHeader& e) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", 1980u + (e.FileDate >> 9),
                (e.FileDate >> 5) & 15u, e.FileDate & 31u);
  return buf;
}

std::string FormatTime(const TEntryHeader& e) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", e.FileTime >> 11, (e.FileTime >> 5) & 63u,
                (e.FileTime & 31u) * 2);
  return buf;
}

std::string FormatAttributes(uint16_t a) {
  std::string s = "....";
  if (a & faReadOnly) s[0] = 'R';
  if (a & faHidden) s[1] = 'H';
  if (a & faSysFile) s[2] = 'S';
  if (a & faArchive) s[3] = 'A';
  return s;
}

double Ratio(const TEntryHeader& e) {
  return e.ExpandedSize > 0 ? static_cast<double>(e.CompressedSize) / e.ExpandedSize : 0.0;
}

std::string JsonString(const std::string& cp1252) {
  std::string utf8 = Cp1252ToUtf8(cp1252), out = "\"";
  for (char c : utf8) {
    auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The archives of a file, back to back (see ForEachArchive).
void ForEachArchiveIn(const std::string& file, TCompress& c,
                      const std::function<void(TStream&, int64_t offset)>& fn) {
  TFileStream stream(file, TFileMode::fmOpenReadExclusive, TPathForm::Host);
  ForEachArchive(stream, c, fn);
}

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
    const bool json = options.Has("--json");
    TCompress c;
    std::string out = json ? "{\"archives\":[" : "";
    int archives = 0;
    ForEachArchiveIn(archive, c, [&](TStream& stream, int64_t offset) {
      std::string body;
      int entries = 0;
      int64_t total = 0;
      std::string id;
      c.WalkArchive(stream, [&](const TEntryHeader& e, const std::string& name,
                                const std::string& compressId) {
        id = compressId;
        total += e.ExpandedSize;
        char line[256];
        if (json) {
          std::snprintf(line, sizeof line,
                        "{\"name\":%s,\"size\":%d,\"packed\":%d,\"ratio\":%.4f,\"method\":\"%s\","
                        "\"date\":\"%s\",\"time\":\"%s\",\"attributes\":%u,\"checksum\":%u,"
                        "\"lock\":%d}",
                        "%s", e.ExpandedSize, e.CompressedSize, Ratio(e),
                        MethodLabel(e.MethodIndex).c_str(), FormatDate(e).c_str(),
                        FormatTime(e).c_str(), e.Attributes, static_cast<uint32_t>(e.Checksum),
                        e.LockValue);
          std::string item = line;
          item.replace(item.find("%s"), 2, JsonString(name));
          body += (entries ? "," : "") + item;
        } else {
          std::snprintf(line, sizeof line, "%10d %10d %5.1f%% %-6s %s %s %s %08X %4d  ",
                        e.ExpandedSize, e.CompressedSize, Ratio(e) * 100,
                        MethodLabel(e.MethodIndex).c_str(), FormatDate(e).c_str(),
                        FormatTime(e).c_str(), FormatAttributes(e.Attributes).c_str(),
                        static_cast<uint32_t>(e.Checksum), e.LockValue);
          body += line + EscapeForDisplay(name) + "\n";
        }
        ++entries;
        return true;
      });
      if (json) {
        char head[160];
        std::snprintf(head, sizeof head, "{\"offset\":%lld,\"end\":%lld,\"entries\":[",
                      static_cast<long long>(offset), static_cast<long long>(c.ArchiveEnd));
        out += (archives ? "," : "") + std::string(head) + body + "]}";
      } else {
        char head[200];
        std::snprintf(head, sizeof head,
                      "Archive at offset %lld: %d entries, %lld bytes\n"
                      "      Size     Packed  Ratio Method Date       Time     Attr Checksum Lock  "
                      "Name\n",
                      static_cast<long long>(offset), entries, static_cast<long long>(total));
        out += (archives ? "\n" : "") + std::string(head) + body;
      }
      ++archives;
    });
    if (json) out += "]}\n";
    std::fputs(out.c_str(), stdout);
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
      ForEachArchiveIn(archive, c, [&](TStream& stream, int64_t) {
        c.WalkArchive(stream, [&](const TEntryHeader& e, const std::string& name,
                                  const std::string& compressId) {
          const std::string hostName = HostNameOf(name);  // as extract would write it
          current = hostName;
          TNullStream sink;
          ++tested;
          try {
            // Every check extract makes, the name included.
            CheckEntryName(hostName);
            c.ExpandStream(sink, stream, e.CompressedSize, e.ExpandedSize, e.Checksum,
                           e.MethodIndex, compressId, e.LockValue);
            bar.Clear();
            if (!quiet) std::printf("OK      %s\n", EscapeHostForDisplay(hostName).c_str());
          } catch (const std::exception& failure) {
            bool goOn = false;
            failures.Add(hostName, failure, goOn);
            if (!goOn) throw;
            if (!quiet) std::printf("FAILED  %s\n", EscapeHostForDisplay(hostName).c_str());
          }
          return true;
        });
      });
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
    c.OnEntryError = [&](const std::string& name, const std::exception& failure, bool& goOn) {
      failures.Add(name, failure, goOn);
    };
    std::set<std::string> found;
    try {
      ForEachArchiveIn(archive, c, [&](TStream& stream, int64_t) {
        TStrings list = wanted;
        c.ExpandArchiveStream(stream, wanted.empty() ? nullptr : &list);
        if (wanted.empty()) return;
        for (const std::string& path : list) {
          std::string name = path.substr(std::min(path.size(), c.TargetPath.size()));
          for (char& ch : name)
            if (ch == '/') ch = '\\';  // back to the stored form
          found.insert(UpperCaseAscii(name));
        }
      });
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
