/*
 * Lists the entries of each archive that TArchiveSource finds, as one text table per archive with
 * a totals line, as bare names, or as a single JSON document. ListArchives drives ForEachArchive,
 * and for each archive WalkArchive hands every entry header to EntryJson or EntryLine. Counts for
 * one archive live inside the archive callback. Totals over all archives are captured by reference
 * and read once the walk is done. Parts that hold no archive go to a second callback.
 */
#include "kit/archive_listing.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "compress/methods.h"
#include "compress/tcompress.h"
#include "kit/archive_source.h"
#include "kit/kit_cli.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace presetup::kit {
namespace {

using TJson = nlohmann::ordered_json;

// Unpacks the DOS packed date: the year is counted from 1980 in bit 9 and up, the month is in bits
// 5 to 8, and the day is in bits 0 to 4. The fields are printed unchecked.
std::string FormatDate(const TEntryHeader& e) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", 1980u + (e.FileDate >> 9),
                (e.FileDate >> 5) & 15u, e.FileDate & 31u);
  return buf;
}

// DOS packed time, with seconds stored halved: 26794 gives 26794 >> 11 = 13, (26794 >> 5) & 63 = 5
// and (26794 & 31) * 2 = 20, so "13:05:20".
std::string FormatTime(const TEntryHeader& e) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", e.FileTime >> 11, (e.FileTime >> 5) & 63u,
                (e.FileTime & 31u) * 2);
  return buf;
}

// One fixed column per flag, with a dot where the flag is clear, so a read-only archived file
// shows "R..A". Other attribute bits are not shown.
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

// The ratio as the table shows it, to four places.
double RoundedRatio(const TEntryHeader& e) {
  // Printing and then parsing back makes JSON carry exactly the four-place digits: 1 packed byte
  // of 3 gives 0.3333, not 0.333333….
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", Ratio(e));
  return std::strtod(buf, nullptr);
}

TJson EntryJson(const TEntryHeader& e, const std::string& name) {
  TJson entry;
  entry["name"] = Cp1252ToUtf8(name);
  entry["size"] = e.ExpandedSize;
  entry["packed"] = e.CompressedSize;
  entry["ratio"] = RoundedRatio(e);
  entry["method"] = MethodLabel(e.MethodIndex);
  entry["date"] = FormatDate(e);
  entry["time"] = FormatTime(e);
  entry["attributes"] = e.Attributes;
  entry["checksum"] = static_cast<uint32_t>(e.Checksum);
  entry["lock"] = e.LockValue;
  return entry;
}

// Columns line up under the heading that ListArchives prints, and the ratio is shown as a
// percentage with one decimal. The name is appended outside the fixed buffer, so the buffer never
// cuts a long name short.
std::string EntryLine(const TEntryHeader& e, const std::string& name) {
  char line[256];
  std::snprintf(line, sizeof line, "%10d %10d %5.1f%% %-6s %s %s %s %08X %4d  ", e.ExpandedSize,
                e.CompressedSize, Ratio(e) * 100, MethodLabel(e.MethodIndex).c_str(),
                FormatDate(e).c_str(), FormatTime(e).c_str(),
                FormatAttributes(e.Attributes).c_str(), static_cast<uint32_t>(e.Checksum),
                e.LockValue);
  return line + EscapeForDisplay(name) + "\n";
}

}  // namespace

std::string ListArchives(std::string& where, const TListStyle& style) {
  const bool json = style.Json;
  TArchiveSource source(where);
  TCompress c;
  if (!style.Quiet)
    c.OnNotice = [&](const TNotice& notice) { ReportNotice(where, notice, "", style.Verbose); };
  TJson archives = TJson::array();
  std::string text;
  int archiveCount = 0;
  long long allEntries = 0, allSize = 0, allPacked = 0;
  source.ForEachArchive(
      c,
      [&](const TArchivePart& part, TStream& stream, int64_t offset) {
        TJson entries = TJson::array();
        std::string body;
        int count = 0;
        int64_t total = 0;
        // Each entry overwrites this, so the heading shows the id passed with the last entry. It
        // stays empty for an archive with no entries.
        std::string id;
        c.WalkArchive(stream, [&](const TEntryHeader& e, const std::string& name,
                                  const std::string& compressId) {
          id = compressId;
          total += e.ExpandedSize;
          allSize += e.ExpandedSize;
          allPacked += e.CompressedSize;
          if (json) {
            entries.push_back(EntryJson(e, name));
          } else if (style.NamesOnly) {
            body += EscapeForDisplay(PartName(part, name)) + "\n";
          } else {
            if (style.Verbose) {
              char at[24];
              std::snprintf(at, sizeof at, "%10lld ", static_cast<long long>(stream.GetPosition()));
              body += at;
            }
            body += EntryLine(e, name);
          }
          ++count;
          return true;
        });
        ++archiveCount;
        allEntries += count;
        if (json) {
          TJson archive;
          if (!part.Label.empty()) archive["part"] = part.Label;
          archive["offset"] = offset;
          // Read after WalkArchive returns, so it holds the end of the archive just walked.
          archive["end"] = c.ArchiveEnd;
          archive["entries"] = std::move(entries);
          archives.push_back(std::move(archive));
          return;
        }
        if (style.NamesOnly) {
          text += body;
          return;
        }
        std::string head = (part.Label.empty() ? "Archive" : part.Label + ", archive") +
                           " at offset " + std::to_string(offset);
        if (style.Verbose)
          head +=
              " (id " + EscapeForDisplay(id) + ", ends at " + std::to_string(c.ArchiveEnd) + ")";
        head +=
            ": " + Plural(count, "entry", "entries") + ", " + Plural(total, "byte", "bytes") +
            "\n" + (style.Verbose ? "    Offset " : "") +
            "      Size     Packed  Ratio Method Date       Time     Attr Checksum Lock  Name\n";
        text += (text.empty() ? "" : "\n") + head + body;
      },
      [&](const TArchivePart& part) {
        if (json) {
          TJson blob;
          blob["part"] = part.Label;
          blob["archive"] = false;
          blob["size"] = part.Size;
          blob["entries"] = TJson::array();
          archives.push_back(std::move(blob));
          return;
        }
        // Names-only output skips parts that hold no archive, since they have no names to give.
        if (!style.NamesOnly) text += (text.empty() ? "" : "\n") + NotArchiveText(part) + "\n";
      },
      where);
  if (json) {
    TJson out;
    out["archives"] = std::move(archives);
    return out.dump() + "\n";
  }
  if (style.NamesOnly) return text;
  // The totals: entries, size and how much of it the packed data takes.
  char ratio[16];
  // The packed share of all expanded bytes, rounded to a whole percent: 250 packed of 1000 gives
  // "25%". With nothing expanded it is "0%", which avoids a division by zero.
  std::snprintf(
      ratio, sizeof ratio, "%.0f%%",
      allSize > 0 ? 100.0 * static_cast<double>(allPacked) / static_cast<double>(allSize) : 0.0);
  return text + "\n" +
         (archiveCount > 1 ? Plural(archiveCount, "archive", "archives") + ", " : "") +
         Plural(allEntries, "entry", "entries") + ", " + HumanSize(allSize) + ", " + ratio + "\n";
}

}  // namespace presetup::kit
