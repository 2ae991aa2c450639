// presetup-kit create, list, test and extract.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compress/archive_update.h"
#include "compress/archive_writer.h"
#include "compress/common/exceptions.h"
#include "compress/methods.h"
#include "compress/tcompress.h"
#include "kit/archive_listing.h"
#include "kit/archive_source.h"
#include "kit/kit_cli.h"
#include "kit/kit_commands.h"
#include "platform/codepage.h"
#include "platform/console_output.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/host_files.h"
#include "platform/replacement_file.h"
#include "platform/stream.h"

namespace presetup::kit {
namespace {

// The DOS date and time of a moment in UTC (1980-01-01 for anything earlier, 2107 at most).
int32_t UtcDosDateTime(int64_t unixTime) {
  if (unixTime < 315532800) return (1 << 21) | (1 << 16);  // 1980-01-01 00:00:00
  int64_t days = unixTime / 86400, seconds = unixTime % 86400;
  // The civil date of a day count (days since 1970-01-01), proleptic Gregorian.
  days += 719468;
  const int64_t era = days / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  if (year > 1980 + 127)
    return static_cast<int32_t>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) |
                                (59u << 5) | 29u);
  const auto date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto time = static_cast<uint32_t>(((seconds / 3600) << 11) | (((seconds / 60) % 60) << 5) |
                                          ((seconds % 60) / 2));
  return static_cast<int32_t>((date << 16) | time);
}

// The seconds since 1970 of a civil date and time in UTC.
int64_t UtcSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                   int64_t second) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const int64_t days = era * 146097 + dayOfEra - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

// A time for --mtime: "@SECONDS" or "YYYY-MM-DD[ HH:MM[:SS]]" (a 'T' may stand for the space),
// in UTC; raises UsageError.
int64_t ParseTime(const std::string& text, const std::string& what) {
  const std::string hint =
      what + " must be @SECONDS or YYYY-MM-DD[ HH:MM[:SS]] (UTC), not '" + text + "'";
  if (!text.empty() && text[0] == '@') {
    const std::string digits = text.substr(1);
    if (digits.empty() || digits.size() > 12 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      throw UsageError(hint);
    return std::stoll(digits);
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  char separator = ' ';
  const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n:%2d%n", &year, &month,
                                 &day, &used, &separator, &hour, &minute, &used, &second, &used);
  const bool shapeOk = (fields == 3 || fields == 6 || fields == 7) &&
                       static_cast<size_t>(used) == text.size() &&
                       (fields == 3 || separator == ' ' || separator == 'T');
  if (!shapeOk || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 59)
    throw UsageError(hint);
  return UtcSeconds(year, month, day, hour, minute, second);
}

// How create gathers its files.
struct TCollect {
  std::string Base;          // -C DIR, or empty
  bool Dereference = false;  // store what a symbolic link points to
  bool Quiet = false;
  bool Clamp = false;  // --mtime or SOURCE_DATE_EPOCH: dates clamped, taken in UTC
  int64_t ClampTime = 0;
  std::string Archive;  // for the notes
  bool StrippedRoot = false;
  std::vector<std::string> EmptyDirectories;
};

// The stored form of a host name: relative, "." and "a/.." folded away, backslash-separated.
// A name that climbs above where it starts is refused.
std::string StoredPath(const std::string& relative) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    if (part == "..") {
      if (parts.empty())
        throw UsageError("\"" + relative + "\" climbs out of the base directory; use -C DIR");
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string name;
  for (const std::string& part : parts) name += (name.empty() ? "" : "\\") + part;
  return name;
}

// Collects the files named on the command line, relative to the base (an absolute name as it
// stands, its leading '/' dropped from the stored name), directories with their contents in
// name order.
void CollectInputs(TCollect& collect, const std::string& relative,
                   std::vector<TArchiveInput>& inputs) {
  const std::string name = StoredPath(relative);  // refuses a name that climbs out first
  const bool absolute = !relative.empty() && relative[0] == '/';
  std::string host = collect.Base.empty() || absolute ? relative : collect.Base + "/" + relative;
  if (!collect.Dereference && HostPathIsLink(host)) {
    if (!collect.Quiet)
      Note(collect.Archive, "skipping the symbolic link \"" + host +
                                "\" (--dereference stores the file it points to)");
    return;
  }
  THostFileInfo st;
  if (int err = HostFileInfo(host, st); err != 0)
    throw EFOpenError(SystemErrorText("Cannot open", host, err));
  if (st.Kind == THostFileKind::Directory) {
    std::vector<std::string> names;
    if (int err = ListHostDirectory(host, names); err != 0)
      throw EFOpenError(SystemErrorText("Cannot open directory", host, err));
    if (names.empty()) collect.EmptyDirectories.push_back(host);
    std::sort(names.begin(), names.end());
    for (const std::string& entry : names)
      CollectInputs(collect, relative == "." ? entry : relative + "/" + entry, inputs);
    return;
  }
  if (st.Kind != THostFileKind::File) throw DataError("\"" + host + "\" is not a regular file");
  // The stored name: relative, backslash-separated, in the archive's code page.
  if (absolute && !collect.StrippedRoot) {
    collect.StrippedRoot = true;
    if (!collect.Quiet) Note(collect.Archive, "Removing leading '/' from member names");
  }
  if (name.empty()) throw UsageError("\"" + relative + "\" names no file");
  std::string stored, bad;
  if (!ProgramNameOf(name, stored, &bad))
    throw DataError("\"" + relative + "\": the name holds " + bad +
                    ", which the archive's code page cannot store");
  TArchiveInput input;
  input.Name = stored;
  input.SourcePath = host;
  int attributes = FileGetAttr(host, TPathForm::Host);
  input.Attributes = static_cast<uint16_t>(attributes < 0 ? faArchive : attributes);
  input.DosDateTime = collect.Clamp ? UtcDosDateTime(std::min(st.ModifiedTime, collect.ClampTime))
                                    : UnixToDosDateTime(st.ModifiedTime);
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

// Tells the user of the component's notices while entries are walked; entry names the entry
// being expanded.
TNoticeEvent NoticeHandler(const std::string& where, const std::string& entry, bool verbose,
                           TProgressBar& bar) {
  return [&where, &entry, verbose, &bar](const TNotice& notice) {
    bar.Clear();
    ReportNotice(where, notice, entry, verbose);
  };
}

}  // namespace

// The options of the entries create and add write: method, key, lock, threads. Without -m the
// method is defaultMethod (for add: the archive's own, chosen later).
TArchiveOptions ArchiveOptionsOf(const TOptions& options, const std::string& defaultMethod) {
  TArchiveOptions archiveOptions;
  archiveOptions.MethodIndex = ParseMethod(options.Value("--method", defaultMethod));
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
  if (archiveOptions.Key != 0 && options.Has("--method") &&
      archiveOptions.MethodIndex == kMethodStored)
    throw UsageError("stored entries cannot be locked; choose rle, lzh or lh5 with a key");
  return archiveOptions;
}

// The files named from the first positional argument on, as create and add store them.
std::vector<TArchiveInput> InputsOf(const TOptions& options, const std::string& archive) {
  TCollect collect;
  collect.Base = options.Value("--directory");
  collect.Dereference = options.Has("--dereference");
  collect.Quiet = options.Has("--quiet");
  collect.Archive = archive;
  if (options.Has("--mtime")) {
    collect.Clamp = true;
    collect.ClampTime = ParseTime(options.Value("--mtime"), "--mtime");
  } else if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    const std::string text = epoch;
    if (text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
      throw UsageError("SOURCE_DATE_EPOCH must be seconds since 1970, not '" + text + "'");
    collect.Clamp = true;
    collect.ClampTime = std::stoll(text);
  }
  std::vector<TArchiveInput> inputs;
  for (size_t i = 1; i < options.Positional().size(); ++i)
    CollectInputs(collect, options.Positional()[i], inputs);
  if (!collect.EmptyDirectories.empty() && !collect.Quiet) {
    const std::string first = "\"" + collect.EmptyDirectories[0] + "\"";
    Note(archive, collect.EmptyDirectories.size() == 1
                      ? "the empty directory " + first +
                            " is not stored (the archive format keeps files only)"
                      : Plural(static_cast<long long>(collect.EmptyDirectories.size()),
                               "empty directory", "empty directories") +
                            " not stored (the archive format keeps files only), the first " +
                            first);
  }
  if (inputs.empty()) throw UsageError("no files to store");
  std::set<std::string> seen;
  for (const TArchiveInput& input : inputs)
    if (!seen.insert(UpperCaseAscii(input.Name)).second)
      throw UsageError("\"" + EscapeForDisplay(input.Name) + "\" is named twice");
  return inputs;
}

int RunCreate(const TOptions& options, std::string& archive) {
  if (options.Positional().size() < 2) throw UsageError("create needs an archive and files");
  archive = options.Positional()[0];
  TArchiveOptions archiveOptions = ArchiveOptionsOf(options, "lzh");
  const bool toStdout = IsStandardStream(archive);
  if (!toStdout && !options.Has("--force") && HostPathExists(archive)) throw EFileExists(archive);

  const std::vector<TArchiveInput> inputs = InputsOf(options, archive);

  // A failure leaves no half archive.
  TProgressBar bar;
  size_t done = 0;
  // With the archive on standard output, the list of files goes to standard error.
  FILE* listing = toStdout ? stderr : stdout;
  auto write = [&](TStream& out) {
    WriteArchive(out, inputs, archiveOptions,
                 [&](const TArchiveInput& input, const TEntryHeader& entry) {
                   ++done;
                   bar.Show(input.Name, static_cast<int>(done * 100 / inputs.size()));
                   if (options.Has("--verbose") && !options.Has("--quiet")) {
                     bar.Clear();
                     PrintText(listing, "%s  %s %d -> %d\n", EscapeForDisplay(input.Name).c_str(),
                               MethodLabel(entry.MethodIndex).c_str(), entry.ExpandedSize,
                               entry.CompressedSize);
                   }
                 });
  };
  if (toStdout) {
    TMemoryStream out;
    write(out);
    bar.Clear();
    WriteStandardOutput(out.Data().data(), out.Data().size());
  } else {
    WriteFileAtomically(archive, write, HostCreationMode(0666));
  }
  return kExitOk;
}

// The NAMEs after the archive on the command line in their stored form: Windows-1252,
// backslash-separated.
std::vector<std::string> StoredNamesOf(const TOptions& options) {
  std::vector<std::string> names;
  for (size_t i = 1; i < options.Positional().size(); ++i) {
    std::string name, bad;
    if (!ProgramNameOf(options.Positional()[i], name, &bad))
      throw UsageError("\"" + options.Positional()[i] + "\" holds " + bad +
                       ", which no name in an archive can hold");
    for (char& ch : name)
      if (ch == '/') ch = '\\';
    names.push_back(name);
  }
  return names;
}

// add and delete: the archive is rewritten beside itself and takes its place only when complete.
int UpdateArchiveFile(const TOptions& options, const std::string& archive, TArchiveUpdate update) {
  if (IsStandardStream(archive)) throw UsageError("an archive to change must be a file, not '-'");
  THostFileInfo info;
  if (int err = HostFileInfo(archive, info); err != 0)
    throw EFOpenError(SystemErrorText("Cannot open", archive, err));
  TUpdateResult result;
  WriteFileAtomically(
      archive,
      [&](TStream& out) {
        // Closed again before the new archive takes the old one's place.
        TFileStream in(archive, TFileMode::fmOpenReadExclusive, TPathForm::Host);
        // The added entries are written here first, then copied behind the kept ones; the file
        // is never committed, so it goes when the update ends, however it ends.
        TReplacementFile scratch(archive + ".add", TPathForm::Host);
        std::unique_ptr<TFileStream> added;
        result = UpdateArchive(in, out, update, scratch.Stream(), [&]() -> TStream& {
          added = std::make_unique<TFileStream>(scratch.TemporaryName(), TFileMode::fmOpenRead,
                                                TPathForm::Host);
          return *added;
        });
      },
      info.Mode);
  if (options.Has("--verbose") && !options.Has("--quiet")) {
    for (const std::string& name : result.Added)
      PrintText(stdout, "added     %s\n", EscapeForDisplay(name).c_str());
    for (const std::string& name : result.Replaced)
      PrintText(stdout, "replaced  %s\n", EscapeForDisplay(name).c_str());
    for (const std::string& name : result.Removed)
      PrintText(stdout, "deleted   %s\n", EscapeForDisplay(name).c_str());
  }
  return kExitOk;
}

int RunAdd(const TOptions& options, std::string& archive) {
  if (options.Positional().size() < 2) throw UsageError("add needs an archive and files");
  archive = options.Positional()[0];
  TArchiveUpdate update;
  update.Options = ArchiveOptionsOf(options, "non");
  update.MethodGiven = options.Has("--method");
  update.Add = InputsOf(options, archive);
  return UpdateArchiveFile(options, archive, std::move(update));
}

int RunDelete(const TOptions& options, std::string& archive) {
  if (options.Positional().size() < 2) throw UsageError("delete needs an archive and names");
  archive = options.Positional()[0];
  TArchiveUpdate update;
  update.Remove = StoredNamesOf(options);
  return UpdateArchiveFile(options, archive, std::move(update));
}

int RunList(const TOptions& options, std::string& archive) {
  if (options.Positional().size() != 1) throw UsageError("list needs one archive");
  archive = options.Positional()[0];
  TListStyle style;
  style.Json = options.Has("--json");
  style.NamesOnly = options.Has("--quiet") && !style.Json;
  style.Verbose = options.Has("--verbose") && !style.NamesOnly;
  style.Quiet = options.Has("--quiet");
  WriteText(stdout, ListArchives(archive, style));
  return kExitOk;
}

int RunTest(const TOptions& options, std::string& archive) {
  if (options.Positional().size() != 1) throw UsageError("test needs one archive");
  archive = options.Positional()[0];
  const bool quiet = options.Has("--quiet");
  const bool verbose = options.Has("--verbose");
  TCompress c;
  c.Key = KeyOption(options);
  TProgressBar bar;
  std::string current;
  c.OnShowProgress = [&](Longint& percent) { bar.Show(current, percent); };
  if (!quiet) c.OnNotice = NoticeHandler(archive, current, verbose, bar);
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
            const std::string detail = verbose ? "  (" + MethodLabel(e.MethodIndex) + ", " +
                                                     std::to_string(e.CompressedSize) + " -> " +
                                                     std::to_string(e.ExpandedSize) + ")"
                                               : "";
            try {
              // Every check extract makes, the name included.
              CheckEntryName(hostName);
              c.ExpandStream(sink, stream, e.CompressedSize, e.ExpandedSize, e.Checksum,
                             e.MethodIndex, compressId, e.LockValue);
              bar.Clear();
              if (!quiet)
                PrintText(stdout, "OK      %s%s\n", EscapeHostForDisplay(name).c_str(),
                          detail.c_str());
            } catch (const std::exception& failure) {
              bool goOn = false;
              failures.Add(name, failure, goOn);
              if (!goOn) throw;
              if (!quiet)
                PrintText(stdout, "FAILED  %s%s\n", EscapeHostForDisplay(name).c_str(),
                          detail.c_str());
            }
            return true;
          });
        },
        [&](const TArchivePart& part) {
          if (!quiet) PrintText(stdout, "%s\n", NotArchiveText(part).c_str());
        },
        archive);
  } catch (const std::exception& e) {
    if (failures.Reported(e)) return failures.Worst();
    bar.Clear();
    const int code = Report(archive, e);
    if (!quiet && tested > 0)
      PrintText(stdout, "%d of %d %s OK before the failure\n", tested - failures.Count(), tested,
                tested == 1 ? "entry" : "entries");
    return std::max(code, failures.Worst());
  }
  if (!quiet)
    PrintText(stdout, "%d of %d %s OK\n", tested - failures.Count(), tested,
              tested == 1 ? "entry" : "entries");
  return failures.Worst();
}

namespace {

// extract: the entries of an archive, of archives back to back or of an installer's parts, written
// to files in a folder or, with --to-stdout, their data to standard output. Each bad entry is
// reported by name and the others are still extracted.
class TExtract {
 public:
  // Raises UsageError for a command line it cannot carry out. where is the command's, and names
  // the part of an installer while it is walked; failures are reported under it.
  TExtract(const TOptions& options, std::string& where);
  TExtract(const TExtract&) = delete;
  TExtract& operator=(const TExtract&) = delete;

  // Extracts every archive of the file; returns the exit code.
  int Run();

 private:
  // Expands the entries into files below the folder, named by the part they belong to; the
  // component's handlers (set up by UseFiles) decide on each file.
  void ToFiles(TStream& stream, const std::vector<TArchivePart>& parts);
  // Writes the entries' data to standard output, each once it has expanded and checked out; the
  // names, if asked for, go to standard error.
  void ToStandardOutput(TStream& stream, const std::vector<TArchivePart>& parts);
  // Makes the folder and sets the component up to write the entries into it.
  void UseFiles();
  // The component's question before each file: skipped, refused or written.
  void CheckFile(std::string& path);
  // An entry of the current part has answered the NAMEs it matches.
  void Found(const std::string& name);
  // The stored form (in host characters) of an output path, to match it against the NAMEs.
  std::string StoredName(const std::string& path) const;

  std::string& archive_;
  const TStrings wanted_;  // the NAMEs, stored form
  const bool toStdout_;
  const bool quiet_;
  const bool verbose_;
  const std::string dir_;
  const bool force_;
  const bool keepOld_;
  TCompress c_;
  TProgressBar bar_;
  TEntryFailures failures_;
  std::set<std::string> found_;  // keys of the NAMEs answered (FoundKeys)
  TArchivePart part_;            // the part being walked
  std::string current_;          // the file being written, for the progress bar
};

TExtract::TExtract(const TOptions& options, std::string& where)
    : archive_(where),
      wanted_(StoredNamesOf(options)),
      toStdout_(options.Has("--to-stdout")),
      quiet_(options.Has("--quiet")),
      verbose_(options.Has("--verbose") && !quiet_),
      dir_(options.Value("--directory", ".")),
      force_(options.Has("--force")),
      keepOld_(options.Has("--keep-old")),
      failures_(archive_, bar_) {
  if (toStdout_ && options.Has("--directory"))
    throw UsageError("--to-stdout writes no files; leave out -d");
  c_.Key = KeyOption(options);
  if (!quiet_) c_.OnNotice = NoticeHandler(archive_, current_, verbose_, bar_);
  if (!toStdout_) UseFiles();
}

void TExtract::UseFiles() {
  if (!HostPathExists(dir_)) CreateDirectoryPath(dir_, TPathForm::Host);
  c_.PathForm = TPathForm::Host;
  c_.MakeDirectories = true;
  // A small archive can declare gigabytes; refuse an entry the disk cannot hold.
  c_.CheckSpaceBeforeExpand = true;
  c_.OnCheckFile = [this](std::string& path, TCProcessMode) { CheckFile(path); };
  c_.OnShowProgress = [this](Longint& percent) { bar_.Show(current_, percent); };
  c_.OnEntryError = [this](const std::string& name, const std::exception& failure, bool& goOn) {
    Found(name);
    failures_.Add(PartName(part_, name), failure, goOn);
  };
}

void TExtract::CheckFile(std::string& path) {
  if (!force_ && FileExists(path, TPathForm::Host)) {
    if (!keepOld_) throw EFileExists(path);
    bar_.Clear();
    if (!quiet_) Note(archive_, "kept the existing file \"" + path + "\"");
    Found(StoredName(path));
    path.clear();  // skips the entry
    return;
  }
  current_ = path;
  bar_.Show(current_, 0);
  if (verbose_) {
    bar_.Clear();
    PrintText(stdout, "%s\n", EscapeHostForDisplay(path).c_str());
  }
}

void TExtract::Found(const std::string& name) {
  for (const std::string& key : FoundKeys(part_, name)) found_.insert(key);
}

std::string TExtract::StoredName(const std::string& path) const {
  std::string name = path.substr(std::min(path.size(), c_.TargetPath.size()));
  for (char& ch : name)
    if (ch == '/') ch = '\\';
  return name;
}

void TExtract::ToFiles(TStream& stream, const std::vector<TArchivePart>& parts) {
  // The parts of an installer go into folders of their names, as the installer has them.
  c_.SetTargetPath(part_.Label.empty() ? dir_ : dir_ + "/" + part_.Label);
  TStrings list = WantedInPart(wanted_, part_, parts);
  c_.ExpandArchiveStream(stream, wanted_.empty() ? nullptr : &list);
  if (wanted_.empty()) return;
  for (const std::string& path : list) Found(StoredName(path));
}

void TExtract::ToStandardOutput(TStream& stream, const std::vector<TArchivePart>& parts) {
  const TStrings list = WantedInPart(wanted_, part_, parts);
  c_.WalkArchive(stream, [&](const TEntryHeader& e, const std::string& entryName,
                             const std::string& compressId) {
    if (!wanted_.empty() && !NameInList(&list, entryName)) return true;
    const std::string hostName = HostNameOf(entryName);
    current_ = PartName(part_, hostName);
    Found(hostName);
    try {
      TMemoryStream data;
      c_.ExpandStream(data, stream, e.CompressedSize, e.ExpandedSize, e.Checksum, e.MethodIndex,
                      compressId, e.LockValue);
      if (verbose_)
        PrintText(stderr, "%s\n", EscapeHostForDisplay(PartName(part_, hostName)).c_str());
      WriteStandardOutput(data.Data().data(), data.Data().size());
    } catch (const std::exception& failure) {
      bool goOn = false;
      failures_.Add(PartName(part_, hostName), failure, goOn);
      if (!goOn) throw;
    }
    return true;
  });
}

int TExtract::Run() {
  try {
    TArchiveSource source(archive_);
    source.ForEachArchive(
        c_,
        [&](const TArchivePart& part, TStream& stream, int64_t) {
          part_ = part;
          if (toStdout_)
            ToStandardOutput(stream, source.Parts());
          else
            ToFiles(stream, source.Parts());
        },
        [&](const TArchivePart& part) {
          if (!quiet_) PrintText(stdout, "%s; not extracted\n", NotArchiveText(part).c_str());
        },
        archive_);
  } catch (const std::exception& e) {
    if (!failures_.Reported(e)) failures_.Fail(Report(archive_, e));
  }
  bar_.Clear();
  // The names written are host names; so are those compared and shown here.
  for (const std::string& name : wanted_) {
    const std::string hostName = HostNameOf(name);
    if (!found_.count(UpperCaseAscii(hostName)) && !failures_.Named(hostName))
      failures_.Fail(Report(archive_, DataError("\"" + hostName + "\" is not in the archive")));
  }
  // One failure is its own line; several end with a count.
  if (failures_.Count() > 1)
    PrintText(stderr, "presetup-kit: %s: %d failures\n", EscapeHostForDisplay(archive_).c_str(),
              failures_.Count());
  return failures_.Worst();
}

}  // namespace

int RunExtract(const TOptions& options, std::string& archive) {
  if (options.Positional().empty()) throw UsageError("extract needs an archive");
  archive = options.Positional()[0];
  return TExtract(options, archive).Run();
}

}  // namespace presetup::kit
