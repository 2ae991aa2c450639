// presetup-kit create, list, test and extract.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "compress/archive_writer.h"
#include "compress/exceptions.h"
#include "compress/methods.h"
#include "compress/tcompress.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/host_files.h"
#include "platform/stream.h"
#include "tools/kit_cli.h"
#include "tools/kit_commands.h"

namespace presetup::kit {
namespace {

// Unpacks the DOS date word: day in bits 0-4, month in bits 5-8, and years after 1980 from bit 9
// up. For example, 2025-03-14 is stored as (45 << 9) | (3 << 5) | 14 = 23150, and it prints back
// as "2025-03-14".
std::string FormatDate(const TEntryHeader& e) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", 1980u + (e.FileDate >> 9),
                (e.FileDate >> 5) & 15u, e.FileDate & 31u);
  return buf;
}

// Unpacks the DOS time word: hour from bit 11, minute in bits 5-10, and seconds halved in bits
// 0-4. For example, 13:45:30 is stored as (13 << 11) | (45 << 5) | 15 = 28079, and it prints as
// "13:45:30". Odd seconds cannot be stored.
std::string FormatTime(const TEntryHeader& e) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", e.FileTime >> 11, (e.FileTime >> 5) & 63u,
                (e.FileTime & 31u) * 2);
  return buf;
}

// Four fixed columns in R, H, S, A order, with a dot for each clear bit, so the listing stays
// aligned. Only these four bits are shown.
std::string FormatAttributes(uint16_t a) {
  std::string s = "....";
  if (a & faReadOnly) s[0] = 'R';
  if (a & faHidden) s[1] = 'H';
  if (a & faSysFile) s[2] = 'S';
  if (a & faArchive) s[3] = 'A';
  return s;
}

// Gives packed size over expanded size. An empty entry gives 0 rather than dividing by zero.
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

// The archives of a file, back to back (see ForEachArchive); "-" reads standard input whole, as
// the walk needs a stream it can seek in.
void ForEachArchiveIn(const std::string& file, TCompress& c,
                      const std::function<void(TStream&, int64_t offset)>& fn) {
  // Standard input cannot seek, so it is read whole into memory and walked from there.
  if (IsStandardStream(file)) {
    TMemoryStream stream(ReadStandardInput());
    ForEachArchive(stream, c, fn);
    return;
  }
  // A named file is walked in place, opened read-only through its host path.
  TFileStream stream(file, TFileMode::fmOpenReadExclusive, TPathForm::Host);
  ForEachArchive(stream, c, fn);
}

// The DOS date and time of a moment in UTC (1980-01-01 for anything earlier, 2107 at most).
int32_t UtcDosDateTime(int64_t unixTime) {
  // Any moment before 1980 gets the smallest DOS value: year field 0, month 1 at bit 21 and day 1
  // at bit 16.
  if (unixTime < 315532800) return (1 << 21) | (1 << 16);  // 1980-01-01 00:00:00
  // The input is not negative here, so the division and the remainder split it cleanly into whole
  // days and seconds into the day.
  int64_t days = unixTime / 86400, seconds = unixTime % 86400;
  // The civil date of a day count (days since 1970-01-01), proleptic Gregorian.
  days += 719468;
  // Shifting by 719468 puts day 0 at 0000-03-01, so years run March to February and the leap day
  // comes last. Eras are 400-year blocks of 146097 days. Tracing 1980-01-01 (day 3652): the
  // shifted count is 723120, era is 4 and dayOfEra is 138732.
  const int64_t era = days / 146097;
  const int64_t dayOfEra = days - era * 146097;
  // The corrections remove the leap days so that the division by 365 is exact. For day 138732 this
  // gives (138732 - 95 + 3 - 0) / 365 = 379.
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // The month is counted from March. For 1980-01-01, dayOfYear is 306, so mp is 1532 / 153 = 10
  // and day is 306 - 306 + 1 = 1.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  // mp 10 and 11 are January and February of the next civil year, which is why year adds 1 for
  // them. In the trace, month is 1 and year is 379 + 1600 + 1 = 1980.
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  // The DOS year field holds 7 bits (0-127), so anything after 2107 is pinned to 2107-12-31
  // 23:59:58, the largest value the format can hold (29 two-second units).
  if (year > 1980 + 127)
    return static_cast<int32_t>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) |
                                (59u << 5) | 29u);
  // In the trace, the date word is (0 << 9) | (1 << 5) | 1 = 33. Shifted up 16, it equals the
  // pre-1980 floor above.
  const auto date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  // Seconds are halved, so 45 seconds are stored as 22 and read back as 44.
  const auto time = static_cast<uint32_t>(((seconds / 3600) << 11) | (((seconds / 60) % 60) << 5) |
                                          ((seconds % 60) / 2));
  return static_cast<int32_t>((date << 16) | time);
}

// The seconds since 1970 of a civil date and time in UTC.
int64_t UtcSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                   int64_t second) {
  // This is the inverse of the day-count walk in UtcDosDateTime. January and February count as
  // months 10 and 11 of the year before. For example, 1980-01-01 gives year 1979, era 4, yearOfEra
  // 379 and dayOfYear (153 * 10 + 2) / 5 = 306.
  year -= month <= 2 ? 1 : 0;
  // Subtracting 399 makes the division round down for negative years.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // In the example, dayOfEra is 138335 + 94 - 3 + 306 = 138732, and days is 584388 + 138732 -
  // 719468 = 3652. That gives 315532800 seconds.
  const int64_t days = era * 146097 + dayOfEra - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

// A time for --mtime: "@SECONDS" or "YYYY-MM-DD[ HH:MM[:SS]]" (a 'T' may stand for the space),
// in UTC; raises UsageError.
int64_t ParseTime(const std::string& text, const std::string& what) {
  // The same message serves every way the text can fail.
  const std::string hint =
      what + " must be @SECONDS or YYYY-MM-DD[ HH:MM[:SS]] (UTC), not '" + text + "'";
  if (!text.empty() && text[0] == '@') {
    const std::string digits = text.substr(1);
    // At most 12 digits, so std::stoll cannot overflow, and no sign or other character gets
    // through.
    if (digits.empty() || digits.size() > 12 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      throw UsageError(hint);
    return std::stoll(digits);
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  char separator = ' ';
  // Each %n records how far parsing got. The last one reached wins, so used ends up as the length
  // of the longest form matched. Fields count the assigned conversions: 3 for a bare date, 6 with
  // %c plus HH:MM, 7 with :SS. For example, "2024-05-06T07:08" gives 6 fields and used 16.
  const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n:%2d%n", &year, &month,
                                 &day, &used, &separator, &hour, &minute, &used, &second, &used);
  // Requiring used to equal the length rejects trailing text. Counts of 4 or 5 mean a separator or
  // hour with no full HH:MM, and these fail too.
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
  // Directory the command-line names are taken relative to.
  std::string Base;          // -C DIR, or empty
  bool Dereference = false;  // store what a symbolic link points to
  bool Quiet = false;
  bool Clamp = false;  // --mtime or SOURCE_DATE_EPOCH: dates clamped, taken in UTC
  // Upper bound, in seconds since 1970, for stored modification times.
  int64_t ClampTime = 0;
  std::string Archive;  // for the notes
  // Set once the leading-'/' note has been given, so it appears once per run.
  bool StrippedRoot = false;
  // Host paths of directories that had no entries, gathered for one summary note.
  std::vector<std::string> EmptyDirectories;
};

// The stored form of a host name: relative, "." and "a/.." folded away, backslash-separated.
// A name that climbs above where it starts is refused.
std::string StoredPath(const std::string& relative) {
  // Splits on '/' and keeps a stack of kept parts. For example, "a/./b/../c" leaves a and c and
  // gives "a\c". A leading '/' yields an empty first part that is dropped, which is how absolute
  // names lose their root.
  std::vector<std::string> parts;
  size_t start = 0;
  // The loop runs while start <= size, so the piece after the last '/' is handled, even when it is
  // empty.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    if (part == "..") {
      // A ".." with nothing left to pop, as in "../x" or "a/../../x", would leave the starting
      // directory.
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
  // The stored name is built before the host is touched, so a climbing name is refused without
  // reading the disk.
  const std::string name = StoredPath(relative);  // refuses a name that climbs out first
  const bool absolute = !relative.empty() && relative[0] == '/';
  // An absolute name ignores -C. A relative one is joined to the base when there is one.
  std::string host = collect.Base.empty() || absolute ? relative : collect.Base + "/" + relative;
  // The link test comes before HostFileInfo. Without --dereference, a link is skipped with a note
  // and never followed.
  if (!collect.Dereference && HostPathIsLink(host)) {
    if (!collect.Quiet)
      Note(collect.Archive, "skipping the symbolic link \"" + host +
                                "\" (--dereference stores the file it points to)");
    return;
  }
  THostFileInfo st;
  if (int err = HostFileInfo(host, st); err != 0)
    throw EFOpenError(SystemErrorText("Cannot open", host, err));
  // A directory recurses into each entry. Sorting the names makes the stored order the same on
  // every host.
  if (st.Kind == THostFileKind::Directory) {
    std::vector<std::string> names;
    if (int err = ListHostDirectory(host, names); err != 0)
      throw EFOpenError(SystemErrorText("Cannot open directory", host, err));
    // An empty directory adds no inputs, since only files are stored. It is remembered for the
    // note in RunCreate.
    if (names.empty()) collect.EmptyDirectories.push_back(host);
    std::sort(names.begin(), names.end());
    for (const std::string& entry : names)
      CollectInputs(collect, relative == "." ? entry : relative + "/" + entry, inputs);
    return;
  }
  // Anything neither a directory nor a regular file is refused and stops the create.
  if (st.Kind != THostFileKind::File) throw DataError("\"" + host + "\" is not a regular file");
  // The stored name: relative, backslash-separated, in the archive's code page.
  if (absolute && !collect.StrippedRoot) {
    collect.StrippedRoot = true;
    if (!collect.Quiet) Note(collect.Archive, "Removing leading '/' from member names");
  }
  // Catches a name that folds away to nothing once "." and ".." are removed.
  if (name.empty()) throw UsageError("\"" + relative + "\" names no file");
  std::string stored, bad;
  // The name must be representable in the archive's single-byte code page. The characters that are
  // not are named in the error.
  if (!Utf8ToCp1252(name, stored, &bad))
    throw DataError("\"" + relative + "\": the name holds " + bad +
                    ", which the archive's code page cannot store");
  TArchiveInput input;
  input.Name = stored;
  input.SourcePath = host;
  int attributes = FileGetAttr(host, TPathForm::Host);
  // When the host attributes cannot be read (a negative result), the entry gets just the archive
  // bit.
  input.Attributes = static_cast<uint16_t>(attributes < 0 ? faArchive : attributes);
  // With clamping, the file's time is capped at the clamp time and converted in UTC. A file newer
  // than --mtime gets the --mtime value, and an older one keeps its own.
  input.DosDateTime = collect.Clamp ? UtcDosDateTime(std::min(st.ModifiedTime, collect.ClampTime))
                                    : UnixToDosDateTime(st.ModifiedTime);
  inputs.push_back(std::move(input));
}

// Stored, or any method the component can write.
uint8_t ParseMethod(const std::string& text) {
  // Accepts only names that are stored or that have an encoder. Methods that can only be read are
  // refused like unknown names.
  const TMethod* method = MethodOfName(text);
  if (method && (method->Index == kMethodStored || method->Encode)) return method->Index;
  std::string names;
  // The error lists every choice, in the order Methods() gives them.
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
  // Holds a reference to the bar, so the bar must outlive this object.
  TEntryFailures(const std::string& archive, TProgressBar& bar) : archive_(archive), bar_(bar) {}

  void Add(const std::string& name, const std::exception& failure, bool& goOn) {
    // The bar is cleared first, so the report does not share a line with the progress display.
    bar_.Clear();
    ++count_;
    // Report returns the exit code of the failure. The largest code seen so far is the one the run
    // returns.
    worst_ = std::max(worst_, Report(archive_ + ": " + name, failure));
    // Names are kept ASCII-uppercased, so a requested name that failed is not also reported
    // missing, whatever its case.
    names_.insert(UpperCaseAscii(name));
    // Only the address is kept. When the same exception object is rethrown with throw;, Reported
    // recognises it and it is not reported twice.
    last_ = &failure;
    // Write, input/output and memory failures end the run. Any other failure lets the next entry
    // go on.
    goOn = !(dynamic_cast<const EWriteError*>(&failure) ||
             dynamic_cast<const EInOutError*>(&failure) ||
             dynamic_cast<const EOutOfMemory*>(&failure) ||
             dynamic_cast<const std::bad_alloc*>(&failure));
  }
  // A failure that does not belong to one entry (a truncated archive, say).
  void Fail(int code) {
    // Counted like an entry failure, with the given exit code folded into the worst one.
    ++count_;
    worst_ = std::max(worst_, code);
  }
  // Whether a failure that ended the run was already reported for its entry.
  bool Reported(const std::exception& failure) const { return last_ == &failure; }
  // Case-insensitive over ASCII, matching how Add stored the name.
  bool Named(const std::string& name) const { return names_.count(UpperCaseAscii(name)) != 0; }
  int Count() const { return count_; }
  int Worst() const { return worst_; }

 private:
  std::string archive_;
  TProgressBar& bar_;
  int count_ = 0;
  // Stays kExitOk when nothing failed.
  int worst_ = kExitOk;
  std::set<std::string> names_;
  const std::exception* last_ = nullptr;
};

}  // namespace

int RunCreate(const TOptions& options) {
  std::string archive;
  try {
    // Needs the archive plus at least one file or directory to store.
    if (options.Positional().size() < 2) throw UsageError("create needs an archive and files");
    archive = options.Positional()[0];
    TArchiveOptions archiveOptions;
    // lzh is used when --method is absent.
    archiveOptions.MethodIndex = ParseMethod(options.Value("--method", "lzh"));
    archiveOptions.Key = KeyOption(options);
    if (options.Has("--jobs")) {
      const int32_t jobs = options.IntValue("--jobs", 0);
      if (jobs < 1) throw UsageError("--jobs must be 1 or more");
      archiveOptions.Threads = static_cast<unsigned>(jobs);
    }
    // With a key, the lock defaults to 2. Without a key it defaults to 0, and an explicit --lock
    // is refused on the next check.
    archiveOptions.LockValue = options.IntValue("--lock", archiveOptions.Key != 0 ? 2 : 0);
    if (options.Has("--lock") && archiveOptions.Key == 0)
      throw UsageError("--lock needs a key (--key N or PRESETUP_KEY)");
    if (archiveOptions.LockValue != 0 && archiveOptions.LockValue != 1 &&
        archiveOptions.LockValue != 2)
      throw UsageError("--lock must be 1 or 2");
    // A key with the stored method is refused, because stored entries cannot carry a lock.
    if (archiveOptions.Key != 0 && archiveOptions.MethodIndex == kMethodStored)
      throw UsageError("stored entries cannot be locked; choose rle, lzh or lh5 with a key");
    const bool toStdout = IsStandardStream(archive);
    // An existing archive is only replaced with --force. Standard output has nothing to overwrite.
    if (!toStdout && !options.Has("--force") && HostPathExists(archive)) throw EFileExists(archive);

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
    // Positional 0 is the archive. Everything after it is an input.
    for (size_t i = 1; i < options.Positional().size(); ++i)
      CollectInputs(collect, options.Positional()[i], inputs);
    // One note covers all empty directories. It names only the first, with a count when there are
    // several.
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
    // Reached when every name was a skipped link or an empty directory.
    if (inputs.empty()) throw UsageError("no files to store");
    // Names are compared ASCII-uppercased, so "A.TXT" and "a.txt" collide. So does a file reached
    // twice, through a directory and by name.
    std::set<std::string> seen;
    for (const TArchiveInput& input : inputs)
      if (!seen.insert(UpperCaseAscii(input.Name)).second)
        throw UsageError("\"" + input.Name + "\" is named twice");

    // A failure leaves no half archive.
    TProgressBar bar;
    // Counts finished entries for the percentage. For example, 3 of 8 shows 3 * 100 / 8 = 37.
    size_t done = 0;
    // With the archive on standard output, the list of files goes to standard error.
    FILE* listing = toStdout ? stderr : stdout;
    auto write = [&](TStream& out) {
      WriteArchive(
          out, inputs, archiveOptions, [&](const TArchiveInput& input, const TEntryHeader& entry) {
            ++done;
            bar.Show(input.Name, static_cast<int>(done * 100 / inputs.size()));
            // --quiet overrides --verbose for the per-file lines.
            if (options.Has("--verbose") && !options.Has("--quiet")) {
              bar.Clear();
              std::fprintf(listing, "%s  %s %d -> %d\n", EscapeForDisplay(input.Name).c_str(),
                           MethodLabel(entry.MethodIndex).c_str(), entry.ExpandedSize,
                           entry.CompressedSize);
            }
          });
    };
    // On standard output, the whole archive is built in memory and written only after WriteArchive
    // returns, so a failure writes nothing.
    if (toStdout) {
      TMemoryStream out;
      write(out);
      bar.Clear();
      WriteStandardOutput(out.Data().data(), out.Data().size());
    } else {
      // The file is created with mode 0666.
      WriteFileAtomically(archive, write, HostCreationMode(0666));
    }
    return kExitOk;
  } catch (const std::exception& e) {
    // Every failure, the usage errors included, ends here, and its exit code is returned.
    return Report(archive, e);
  }
}

int RunList(const TOptions& options) {
  std::string archive;
  try {
    if (options.Positional().size() != 1) throw UsageError("list needs one archive");
    archive = options.Positional()[0];
    const bool json = options.Has("--json");
    // --quiet prints only the names, unless --json is given, which takes precedence.
    const bool namesOnly = options.Has("--quiet") && !json;
    const bool verbose = options.Has("--verbose") && !namesOnly;
    TCompress c;
    std::string out = json ? "{\"archives\":[" : "";
    int archives = 0;
    // Running totals over every archive, for the closing summary line.
    long long allEntries = 0, allSize = 0, allPacked = 0;
    // Each archive's entries are built into body first, so its header, which needs the entry count
    // and end, can go before them.
    ForEachArchiveIn(archive, c, [&](TStream& stream, int64_t offset) {
      std::string body;
      int entries = 0;
      int64_t total = 0;
      std::string id;
      c.WalkArchive(stream, [&](const TEntryHeader& e, const std::string& name,
                                const std::string& compressId) {
        // The id reported is the last entry's. An archive with no entries leaves it empty.
        id = compressId;
        total += e.ExpandedSize;
        allSize += e.ExpandedSize;
        allPacked += e.CompressedSize;
        char line[256];
        if (namesOnly) {
          body += EscapeForDisplay(name) + "\n";
        } else if (json) {
          // The name is passed as the literal "%s", so it survives formatting as a placeholder. It
          // is swapped for the escaped name afterwards, so a long name is never cut off by the
          // 256-byte buffer.
          std::snprintf(line, sizeof line,
                        "{\"name\":%s,\"size\":%d,\"packed\":%d,\"ratio\":%.4f,\"method\":\"%s\","
                        "\"date\":\"%s\",\"time\":\"%s\",\"attributes\":%u,\"checksum\":%u,"
                        "\"lock\":%d}",
                        "%s", e.ExpandedSize, e.CompressedSize, Ratio(e),
                        MethodLabel(e.MethodIndex).c_str(), FormatDate(e).c_str(),
                        FormatTime(e).c_str(), e.Attributes, static_cast<uint32_t>(e.Checksum),
                        e.LockValue);
          std::string item = line;
          // The name is the first field, so the first "%s" found is its placeholder.
          item.replace(item.find("%s"), 2, JsonString(name));
          // Every item after the first is preceded by a comma.
          body += (entries ? "," : "") + item;
        } else {
          if (verbose) {
            // Verbose mode adds the stream position at the moment the entry is reported.
            std::snprintf(line, sizeof line, "%10lld ",
                          static_cast<long long>(stream.GetPosition()));
            body += line;
          }
          // The widths match the column header built after the walk.
          std::snprintf(line, sizeof line, "%10d %10d %5.1f%% %-6s %s %s %s %08X %4d  ",
                        e.ExpandedSize, e.CompressedSize, Ratio(e) * 100,
                        MethodLabel(e.MethodIndex).c_str(), FormatDate(e).c_str(),
                        FormatTime(e).c_str(), FormatAttributes(e.Attributes).c_str(),
                        static_cast<uint32_t>(e.Checksum), e.LockValue);
          body += line + EscapeForDisplay(name) + "\n";
        }
        ++entries;
        // Returning true keeps the walk going through every entry.
        return true;
      });
      allEntries += entries;
      if (namesOnly) {
        out += body;
      } else if (json) {
        char head[160];
        // ArchiveEnd is read after the walk, so it is the end of the archive just walked.
        std::snprintf(head, sizeof head, "{\"offset\":%lld,\"end\":%lld,\"entries\":[",
                      static_cast<long long>(offset), static_cast<long long>(c.ArchiveEnd));
        out += (archives ? "," : "") + std::string(head) + body + "]}";
      } else {
        std::string head = "Archive at offset " + std::to_string(offset);
        if (verbose)
          head +=
              " (id " + EscapeForDisplay(id) + ", ends at " + std::to_string(c.ArchiveEnd) + ")";
        head += ": " + Plural(entries, "entry", "entries") + ", " + Plural(total, "byte", "bytes") +
                "\n";
        head += verbose ? "    Offset " : "";
        head +=
            "      Size     Packed  Ratio Method Date       Time     Attr Checksum Lock  Name\n";
        // Archives after the first are separated by a blank line.
        out += (archives ? "\n" : "") + head + body;
      }
      ++archives;
    });
    if (json) out += "]}\n";
    if (!json && !namesOnly) {
      // The totals: entries, size and how much of it the packed data takes.
      char ratio[16];
      // The overall ratio across every archive. A total size of zero prints 0%.
      std::snprintf(ratio, sizeof ratio, "%.0f%%",
                    allSize > 0
                        ? 100.0 * static_cast<double>(allPacked) / static_cast<double>(allSize)
                        : 0.0);
      // The archive count is shown only when the file held more than one.
      out += "\n" + (archives > 1 ? Plural(archives, "archive", "archives") + ", " : "") +
             Plural(allEntries, "entry", "entries") + ", " + HumanSize(allSize) + ", " + ratio +
             "\n";
    }
    std::fputs(out.c_str(), stdout);
    return kExitOk;
  } catch (const std::exception& e) {
    return Report(archive, e);
  }
}

int RunTest(const TOptions& options) {
  std::string archive;
  try {
    if (options.Positional().size() != 1) throw UsageError("test needs one archive");
    archive = options.Positional()[0];
    const bool quiet = options.Has("--quiet");
    const bool verbose = options.Has("--verbose");
    TCompress c;
    // The key is needed to expand locked entries.
    c.Key = KeyOption(options);
    TProgressBar bar;
    std::string current;
    // The progress callback shows the entry set in current below.
    c.OnShowProgress = [&](Longint& percent) { bar.Show(current, percent); };
    TEntryFailures failures(archive, bar);
    int tested = 0;
    try {
      ForEachArchiveIn(archive, c, [&](TStream& stream, int64_t) {
        c.WalkArchive(stream, [&](const TEntryHeader& e, const std::string& name,
                                  const std::string& compressId) {
          current = name;
          // The expanded data is discarded. Only the work of expanding it counts.
          TNullStream sink;
          ++tested;
          // Verbose lines add method and sizes. For example, "  (lzh, 120 -> 300)".
          const std::string detail = verbose ? "  (" + MethodLabel(e.MethodIndex) + ", " +
                                                   std::to_string(e.CompressedSize) + " -> " +
                                                   std::to_string(e.ExpandedSize) + ")"
                                             : "";
          try {
            // Every check extract makes, the name included.
            CheckEntryName(name);
            c.ExpandStream(sink, stream, e.CompressedSize, e.ExpandedSize, e.Checksum,
                           e.MethodIndex, compressId, e.LockValue);
            bar.Clear();
            if (!quiet)
              std::printf("OK      %s%s\n", EscapeForDisplay(name).c_str(), detail.c_str());
          } catch (const std::exception& failure) {
            bool goOn = false;
            failures.Add(name, failure, goOn);
            // A failure that leaves nothing to go on with is rethrown. It ends the walk and is
            // caught below, where Reported spots it.
            if (!goOn) throw;
            // FAILED is printed after the report that Add has already written.
            if (!quiet)
              std::printf("FAILED  %s%s\n", EscapeForDisplay(name).c_str(), detail.c_str());
          }
          return true;
        });
      });
    } catch (const std::exception& e) {
      // The failure that stopped the run was already reported under its entry, so no second report
      // or summary is printed.
      if (failures.Reported(e)) return failures.Worst();
      bar.Clear();
      // A failure outside any entry, such as a truncated archive, is reported here together with
      // how far the test got.
      const int code = Report(archive, e);
      if (!quiet && tested > 0)
        std::printf("%d of %d %s OK before the failure\n", tested - failures.Count(), tested,
                    tested == 1 ? "entry" : "entries");
      // The worse of this failure and any earlier entry failures.
      return std::max(code, failures.Worst());
    }
    // The count of entries that passed is those tested minus the failures.
    if (!quiet)
      std::printf("%d of %d %s OK\n", tested - failures.Count(), tested,
                  tested == 1 ? "entry" : "entries");
    return failures.Worst();
  } catch (const std::exception& e) {
    return Report(archive, e);
  }
}

int RunExtract(const TOptions& options) {
  std::string archive;
  try {
    if (options.Positional().empty()) throw UsageError("extract needs an archive");
    archive = options.Positional()[0];
    TStrings wanted;
    for (size_t i = 1; i < options.Positional().size(); ++i) {
      std::string name, bad;
      // Requested names are converted to the archive's code page with '/' turned to '\'. That is
      // the form they are matched in against stored names.
      if (!Utf8ToCp1252(options.Positional()[i], name, &bad))
        throw UsageError("\"" + options.Positional()[i] + "\" holds " + bad);
      for (char& ch : name)
        if (ch == '/') ch = '\\';  // stored names separate with backslashes
      wanted.push_back(name);
    }
    const bool toStdout = options.Has("--to-stdout");
    // The two options contradict each other, so they are refused together.
    if (toStdout && options.Has("--directory"))
      throw UsageError("--to-stdout writes no files; leave out -d");
    const bool quiet = options.Has("--quiet");
    // --quiet overrides --verbose.
    const bool verbose = options.Has("--verbose") && !quiet;
    TCompress c;
    c.Key = KeyOption(options);
    TProgressBar bar;
    // Each bad entry is reported by name and the others are still extracted.
    TEntryFailures failures(archive, bar);
    // ASCII-uppercased names of the entries that were matched or deliberately kept, used to find
    // requested names that are missing.
    std::set<std::string> found;
    std::function<void(TStream&)> expand;
    if (toStdout) {
      // Only the entries' data goes to standard output: the names, if asked for, to stderr. An
      // entry is written once it has expanded and checked out.
      expand = [&](TStream& stream) {
        c.WalkArchive(stream, [&](const TEntryHeader& e, const std::string& name,
                                  const std::string& compressId) {
          // With names given, unmatched entries are passed over. With none given, every entry is
          // written.
          if (!wanted.empty() && !NameInList(&wanted, name)) return true;
          // The name is recorded before expanding, so an entry that fails is not also reported as
          // missing.
          found.insert(UpperCaseAscii(name));
          try {
            TMemoryStream data;
            c.ExpandStream(data, stream, e.CompressedSize, e.ExpandedSize, e.Checksum,
                           e.MethodIndex, compressId, e.LockValue);
            if (verbose) std::fprintf(stderr, "%s\n", EscapeForDisplay(name).c_str());
            WriteStandardOutput(data.Data().data(), data.Data().size());
          } catch (const std::exception& failure) {
            bool goOn = false;
            failures.Add(name, failure, goOn);
            // Only failures that stop the run propagate. Others are counted and the walk
            // continues.
            if (!goOn) throw;
          }
          return true;
        });
      };
    } else {
      // Extraction goes to the current directory by default, and the directory is created if it
      // does not exist.
      const std::string dir = options.Value("--directory", ".");
      if (!HostPathExists(dir)) CreateDirectoryPath(dir, TPathForm::Host);
      c.PathForm = TPathForm::Host;
      c.SetTargetPath(dir);
      c.MakeDirectories = true;
      // A small archive can declare gigabytes; refuse an entry the disk cannot hold.
      c.CheckSpaceBeforeExpand = true;
      const bool force = options.Has("--force");
      const bool keepOld = options.Has("--keep-old");
      // The stored form of an output path, to match it against the names asked for.
      auto storedName = [&](const std::string& path) {
        // Strips the target-path prefix and turns '/' into '\'. For example, with TargetPath "X/",
        // "X/a/b" becomes "a\b". std::min keeps substr in range for a path shorter than the
        // prefix.
        std::string name = path.substr(std::min(path.size(), c.TargetPath.size()));
        for (char& ch : name)
          if (ch == '/') ch = '\\';
        return name;
      };
      std::string current;
      c.OnCheckFile = [&](std::string& path, TCProcessMode) {
        // An existing file is an error unless --keep-old keeps it, or --force allows the
        // overwrite. A kept file still counts as found.
        if (!force && FileExists(path, TPathForm::Host)) {
          if (!keepOld) throw EFileExists(path);
          bar.Clear();
          if (!quiet) Note(archive, "kept the existing file \"" + path + "\"");
          found.insert(UpperCaseAscii(storedName(path)));
          path.clear();  // skips the entry
          return;
        }
        // The entry path is remembered so the progress callback can show it.
        current = path;
        bar.Show(current, 0);
        if (verbose) {
          bar.Clear();
          std::printf("%s\n", EscapeForDisplay(path).c_str());
        }
      };
      c.OnShowProgress = [&](Longint& percent) { bar.Show(current, percent); };
      // Entry failures are sent to failures, which sets goOn and so decides whether the expansion
      // continues.
      c.OnEntryError = [&](const std::string& name, const std::exception& failure, bool& goOn) {
        failures.Add(name, failure, goOn);
      };
      expand = [&](TStream& stream) {
        // A copy is passed, so wanted stays the original list for later archives and the
        // missing-name check. Afterwards the copy is read as the output paths of the entries that
        // matched.
        TStrings list = wanted;
        c.ExpandArchiveStream(stream, wanted.empty() ? nullptr : &list);
        if (wanted.empty()) return;
        for (const std::string& path : list) found.insert(UpperCaseAscii(storedName(path)));
      };
    }
    try {
      // Runs the chosen expansion on every archive in the file, in order.
      ForEachArchiveIn(archive, c, [&](TStream& stream, int64_t) { expand(stream); });
    } catch (const std::exception& e) {
      // A failure not already reported under an entry is reported once and counted.
      if (!failures.Reported(e)) failures.Fail(Report(archive, e));
    }
    bar.Clear();
    // A requested name that was neither found nor already reported as failing is reported as
    // missing.
    for (const std::string& name : wanted)
      if (!found.count(UpperCaseAscii(name)) && !failures.Named(name))
        failures.Fail(Report(archive, DataError("\"" + name + "\" is not in the archive")));
    // One failure is its own line; several end with a count.
    if (failures.Count() > 1)
      std::fprintf(stderr, "presetup-kit: %s: %d failures\n", EscapeForDisplay(archive).c_str(),
                   failures.Count());
    // Returns kExitOk only when nothing failed.
    return failures.Worst();
  } catch (const std::exception& e) {
    return Report(archive, e);
  }
}

}  // namespace presetup::kit
