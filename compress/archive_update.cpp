/*
 * Rewrites a single archive with entries removed, replaced or added, copying every kept entry's
 * compressed bytes unchanged instead of expanding them. EntriesOf reads an archive's header and
 * notes where each entry's data lies; UpdateArchive compresses the added files into scratch with
 * WriteArchive, reads them back through readScratch, then writes the new header and all entries to
 * out. Names are compared after ASCII upper-casing.
 */
#include "compress/archive_update.h"

#include <climits>
#include <set>

#include "compress/methods.h"
#include "compress/tcompress.h"
#include "platform/exceptions.h"
#include "platform/strings.h"

namespace presetup {
namespace {

struct TStoredEntry {
  TEntryHeader Header;
  std::string Name;
  TStream* Source;
  // Offset of the entry's compressed data in Source, taken as the stream position when the walk
  // reports the entry.
  int64_t DataStart;
};

// Every entry of the single archive in stream, with where its data lies.
std::vector<TStoredEntry> EntriesOf(TStream& stream, TArchiveHeader& header,
                                    const std::string& what) {
  stream.SetPosition(0);
  if (stream.GetSize() < static_cast<int64_t>(kArchiveHeaderSize))
    throw Exception(what + " is no archive");
  uint8_t bytes[kArchiveHeaderSize];
  stream.ReadBuffer(bytes, kArchiveHeaderSize);
  header.Decode(bytes);
  stream.SetPosition(0);
  std::vector<TStoredEntry> entries;
  TCompress c;
  c.WalkArchive(stream,
                [&](const TEntryHeader& entry, const std::string& name, const std::string&) {
                  entries.push_back({entry, name, &stream, stream.GetPosition()});
                  return true;
                });
  // Bytes past the first archive are refused, because the rewrite carries only that first
  // archive's entries.
  if (c.ArchiveEnd < stream.GetSize())
    throw Exception(what + " holds more than one archive (or data after it); only a single " +
                    "archive can be changed");
  return entries;
}

void CopyEntry(TStream& out, const TStoredEntry& entry) {
  uint8_t bytes[kEntryHeaderSize];
  entry.Header.Encode(bytes);
  out.WriteBuffer(bytes, kEntryHeaderSize);
  out.WriteBuffer(entry.Name.data(), static_cast<int64_t>(entry.Name.size()));
  // The window bounds the copy to CompressedSize bytes from DataStart.
  TStreamWindow data(*entry.Source, entry.DataStart, entry.Header.CompressedSize);
  out.CopyFrom(data, entry.Header.CompressedSize);
}

}  // namespace

TUpdateResult UpdateArchive(TStream& in, TStream& out, const TArchiveUpdate& update,
                            TStream& scratch, const std::function<TStream&()>& readScratch) {
  TArchiveHeader header;
  std::vector<TStoredEntry> kept = EntriesOf(in, header, "the file");
  TUpdateResult result;

  std::set<std::string> removing;
  for (const std::string& name : update.Remove) removing.insert(UpperCaseAscii(name));
  std::set<std::string> adding;
  for (const TArchiveInput& input : update.Add)
    if (!adding.insert(UpperCaseAscii(input.Name)).second)
      throw Exception("\"" + input.Name + "\" is named twice");

  std::set<std::string> found;
  std::vector<TStoredEntry> staying;
  // A name in both lists is reported as removed and then added, not replaced, since the removal
  // test comes first.
  for (TStoredEntry& entry : kept) {
    const std::string key = UpperCaseAscii(entry.Name);
    if (removing.count(key)) {
      found.insert(key);
      result.Removed.push_back(entry.Name);
    } else if (adding.count(key)) {
      result.Replaced.push_back(entry.Name);
    } else {
      staying.push_back(entry);
    }
  }
  // Each name to remove must match an entry; this check comes before anything reaches out.
  for (const std::string& name : update.Remove)
    if (!found.count(UpperCaseAscii(name)))
      throw Exception("\"" + name + "\" is not in the archive");

  std::vector<TStoredEntry> added;
  if (!update.Add.empty()) {
    TArchiveOptions options = update.Options;
    // Without a given method, added entries take the archive's method when it can encode, else
    // stored; a nonzero key turns stored into LZH.
    if (!update.MethodGiven) {
      const TMethod* method = MethodOfID(std::string(header.CompressID, 3));
      options.MethodIndex = method && method->Encode ? method->Index : kMethodStored;
      if (options.Key != 0 && options.MethodIndex == kMethodStored)
        options.MethodIndex = kMethodLZH;
    }
    WriteArchive(scratch, update.Add, options);
    TArchiveHeader addedHeader;
    // The added entries' Source is the stream readScratch returns, so it must read what
    // WriteArchive wrote and stay open until the copy ends.
    added = EntriesOf(readScratch(), addedHeader, "the added entries");
    // An unlocked archive takes the added entries' lock value; an existing one is kept.
    if (header.LockValue == 0) header.LockValue = addedHeader.LockValue;
  }
  std::set<std::string> replaced;
  for (const std::string& name : result.Replaced) replaced.insert(UpperCaseAscii(name));
  for (const TArchiveInput& input : update.Add)
    if (!replaced.count(UpperCaseAscii(input.Name))) result.Added.push_back(input.Name);

  // Empty files first: an entry counts only while the sizes before it fall short of the total.
  std::vector<const TStoredEntry*> order;
  int64_t total = 0;
  for (const auto* list : {&staying, &added})
    for (const TStoredEntry& entry : *list)
      if (entry.Header.ExpandedSize == 0) order.push_back(&entry);
  // Non-empty entries follow, kept before added, and only they count toward total.
  for (const auto* list : {&staying, &added})
    for (const TStoredEntry& entry : *list)
      if (entry.Header.ExpandedSize != 0) {
        order.push_back(&entry);
        total += entry.Header.ExpandedSize;
      }
  // Summed in 64 bits, so a total beyond the 32-bit range is caught before the cast to Longint
  // below.
  if (total > INT32_MAX) throw Exception("The entries add up to more than 2 GiB - 1 bytes");
  // An archive left with no entries at all passes with total 0.
  if (!order.empty() && total == 0)
    throw Exception("Only empty files would be left: an archive cannot carry only empty files");

  header.TotalSize = static_cast<Longint>(total);
  uint8_t bytes[kArchiveHeaderSize];
  header.Encode(bytes);
  out.WriteBuffer(bytes, kArchiveHeaderSize);
  // Entries are written with their stored headers, so added ones keep the checksums and lock
  // values from the scratch archive.
  for (const TStoredEntry* entry : order) CopyEntry(out, *entry);
  return result;
}

}  // namespace presetup
