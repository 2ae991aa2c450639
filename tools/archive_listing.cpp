/*
 * Lists the contents of a file that may hold one archive, several archives back to back, or
 * installer parts, either as a fixed-width text table or as one JSON document. ListArchives opens
 * the file through TArchiveSource and passes two callbacks to ForEachArchive: one for each archive
 * found and one for each part that is not an archive. The callbacks share the archives array, the
 * text string and the single TCompress instance c. ArchiveEnd is read from c right after each
 * walk. The json flag picks one output form for the whole run, and the other accumulator stays
 * empty.
 */
#include "tools/archive_listing.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "compress/methods.h"
#include "compress/tcompress.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "tools/archive_source.h"

namespace presetup::kit {
namespace {

using TJson = nlohmann::ordered_json;

// FileDate is packed the FAT/DOS way: years since 1980 from bit 9 up, month in bits 5–8, day in
// bits 0–4. For example 0x5A21 gives 45, 1 and 1, so "2025-01-01".
std::string FormatDate(const TEntryHeader& e) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", 1980u + (e.FileDate >> 9),
                (e.FileDate >> 5) & 15u, e.FileDate & 31u);
  return buf;
}

// Hours are in bits 11–15 and minutes in bits 5–10. Seconds are stored halved in bits 0–4 and
// doubled here, so odd seconds never appear; 0x6000 gives "12:00:00".
std::string FormatTime(const TEntryHeader& e) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", e.FileTime >> 11, (e.FileTime >> 5) & 63u,
                (e.FileTime & 31u) * 2);
  return buf;
}

// Gives one fixed column per flag in the order R, H, S, A, with a dot for each flag that is clear;
// any other attribute bits are not shown.
std::string FormatAttributes(uint16_t a) {
  std::string s = "....";
  if (a & faReadOnly) s[0] = 'R';
  if (a & faHidden) s[1] = 'H';
  if (a & faSysFile) s[2] = 'S';
  if (a & faArchive) s[3] = 'A';
  return s;
}

// Gives packed size over expanded size; it can exceed 1 when compression grew the data. An entry
// whose expanded size is zero or below gives 0 instead of dividing by it.
double Ratio(const TEntryHeader& e) {
  return e.ExpandedSize > 0 ? static_cast<double>(e.CompressedSize) / e.ExpandedSize : 0.0;
}

// The ratio as the table shows it, to four places.
double RoundedRatio(const TEntryHeader& e) {
  // Printing to four places and parsing back makes the JSON carry the rounded number, so 1/3 is
  // written as 0.3333 rather than a long binary fraction.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", Ratio(e));
  return std::strtod(buf, nullptr);
}

// The ordered_json object keeps insertion order, so the keys appear in the output as listed here.
// The name is converted from CP1252 because JSON text must be UTF-8. The checksum is cast to
// unsigned so that it prints as a non-negative number.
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

std::string EntryLine(const TEntryHeader& e, const std::string& name) {
  char line[256];
  // The column widths must stay aligned with the header row written in ListArchives. The name is
  // appended after the buffer, escaped, so a long name is never cut by the 256-byte limit.
  std::snprintf(line, sizeof line, "%10d %10d %5.1f%% %-6s %s %s %s %08X %4d  ", e.ExpandedSize,
                e.CompressedSize, Ratio(e) * 100, MethodLabel(e.MethodIndex).c_str(),
                FormatDate(e).c_str(), FormatTime(e).c_str(),
                FormatAttributes(e.Attributes).c_str(), static_cast<uint32_t>(e.Checksum),
                e.LockValue);
  return line + EscapeForDisplay(name) + "\n";
}

}  // namespace

std::string ListArchives(std::string& where, bool json) {
  TArchiveSource source(where);
  TCompress c;
  TJson archives = TJson::array();
  std::string text;
  source.ForEachArchive(
      c,
      [&](const TArchivePart& part, TStream& stream, int64_t offset) {
        TJson entries = TJson::array();
        std::string body;
        int count = 0;
        int64_t total = 0;
        // The entry callback returns true so the walk continues through every entry. The third
        // name argument is ignored. Count and total are only known once the walk ends, which is
        // why rows collect in body before the header is written.
        c.WalkArchive(stream,
                      [&](const TEntryHeader& e, const std::string& name, const std::string&) {
                        total += e.ExpandedSize;
                        if (json)
                          entries.push_back(EntryJson(e, name));
                        else
                          body += EntryLine(e, name);
                        ++count;
                        return true;
                      });
        if (json) {
          TJson archive;
          if (!part.Label.empty()) archive["part"] = part.Label;
          archive["offset"] = offset;
          // Read after WalkArchive returns, so the value belongs to the archive just walked.
          archive["end"] = c.ArchiveEnd;
          archive["entries"] = std::move(entries);
          archives.push_back(std::move(archive));
          return;
        }
        // The label becomes "<part>, archive" for an installer part and "Archive" for a plain
        // file.
        char head[200];
        std::snprintf(head, sizeof head,
                      "%s at offset %lld: %d entries, %lld bytes\n"
                      "      Size     Packed  Ratio Method Date       Time     Attr Checksum Lock  "
                      "Name\n",
                      part.Label.empty() ? "Archive" : (part.Label + ", archive").c_str(),
                      static_cast<long long>(offset), count, static_cast<long long>(total));
        // Puts a blank line before every block except the first.
        text += (text.empty() ? "" : "\n") + std::string(head) + body;
      },
      [&](const TArchivePart& part) {
        // A part that is not an archive still gets an object with an empty entries array, so every
        // element of archives has the same shape.
        if (json) {
          TJson blob;
          blob["part"] = part.Label;
          blob["archive"] = false;
          blob["size"] = part.Size;
          blob["entries"] = TJson::array();
          archives.push_back(std::move(blob));
          return;
        }
        text += (text.empty() ? "" : "\n") + NotArchiveText(part) + "\n";
      },
      where);
  if (!json) return text;
  TJson out;
  out["archives"] = std::move(archives);
  // dump() without an indent writes the whole listing on one line.
  return out.dump() + "\n";
}

}  // namespace presetup::kit
