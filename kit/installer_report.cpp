/*
 * Builds the JSON report of a packed installer from its parsed layout. InspectJson writes the file
 * size, the signature, the trailer and, when the trailer's marker is valid, the payload strings.
 * For each of the setup and data blobs that ends before the trailer, it reads the blob through a
 * window of the file with SummarizeBlob. SummarizeBlob either records the blob's first bytes in
 * hex or walks its archives back to back, collecting entry names and keeping any exception's
 * message as damage. BlobJson turns that summary into JSON, and ordered_json keeps keys in
 * insertion order.
 */
#include "kit/installer_report.h"

#include <cstdio>

#include "compress/tcompress.h"
#include "platform/codepage.h"

namespace presetup::kit {
namespace {

using TJson = nlohmann::ordered_json;

// A blob that does not fit gets only its bounds and within_file, because its summary was never
// filled. A non-archive gets its leading bytes. An archive gets each archive's offset, id and
// entry names converted from Windows-1252 to UTF-8, the bytes left after the last archive, and
// damage.
TJson BlobJson(const TBlobSummary& s, int64_t start, int64_t size, bool fits) {
  TJson blob;
  blob["start"] = start;
  blob["size"] = size;
  blob["within_file"] = fits;
  if (!fits) return blob;
  blob["archive"] = s.IsArchive;
  if (!s.IsArchive) {
    blob["begins"] = s.FirstBytes;
    return blob;
  }
  TJson archives = TJson::array();
  for (const TBlobArchive& a : s.Archives) {
    TJson names = TJson::array();
    for (const std::string& name : a.Names) names.push_back(Cp1252ToUtf8(name));
    archives.push_back({{"offset", a.Offset}, {"id", Cp1252ToUtf8(a.Id)}, {"entries", names}});
  }
  blob["archives"] = std::move(archives);
  blob["bytes_after"] = s.After;
  // An empty Damage becomes null, so readers can test for damage without comparing text.
  blob["damage"] = s.Damage.empty() ? TJson() : TJson(s.Damage);
  return blob;
}

}  // namespace

// Each step rewinds the stream first, because the header check and the archive walk both move its
// position.
TBlobSummary SummarizeBlob(TStream& blob) {
  TBlobSummary s;
  blob.SetPosition(0);
  if (!StartsWithArchiveHeader(blob)) {
    // StartsWithArchiveHeader has read from the stream, so the position goes back to 0 before the
    // leading bytes are taken.
    blob.SetPosition(0);
    // At most eight bytes are shown. A three-byte blob gives three groups such as "01 02 03", and
    // an empty one gives "".
    uint8_t bytes[8] = {};
    const int64_t got = blob.Read(bytes, sizeof bytes);
    for (int64_t i = 0; i < got; ++i) {
      char hex[4];
      // Four chars hold the optional separating space, two hex digits and the terminator. The
      // first byte gets no leading space.
      std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", bytes[i]);
      s.FirstBytes += hex;
    }
    s.Empty = got == 0;
    return s;
  }
  s.IsArchive = true;
  // Any exception from reading a header or walking entries ends the walk. Archives found so far
  // are kept, After stays 0 and Damage holds the message.
  try {
    TCompress c;
    blob.SetPosition(0);
    const int64_t end = ForEachArchive(blob, c, [&](TStream& stream, int64_t offset) {
      TBlobArchive archive;
      archive.Offset = offset;
      TArchiveHeader header;
      // Reading the header moves the stream past it, so the position is set back to the archive's
      // offset before WalkArchive starts there.
      c.ReadArchiveHeader(stream, header, archive.Id);
      stream.SetPosition(offset);
      // The archive is pushed before its entries are walked, so names are added through back(). An
      // archive whose walk throws still appears with the names read so far.
      s.Archives.push_back(archive);
      c.WalkArchive(stream, [&](const TEntryHeader&, const std::string& name, const std::string&) {
        s.Archives.back().Names.push_back(name);
        return true;
      });
    });
    // end is where the last archive stopped: a 1000-byte blob whose archives end at 990 gives
    // After = 10.
    s.After = blob.GetSize() - end;
  } catch (const std::exception& e) {
    s.Damage = e.what();
  }
  return s;
}

TJson InspectJson(const std::string& path, TStream& file, const TInstallerLayout& layout) {
  TJson out;
  out["file"] = path;
  out["size"] = layout.FileSize;
  // No certificate (size 0) gives null instead of an offset and size.
  out["signature"] = layout.CertificateSize > 0 ? TJson{{"offset", layout.CertificateStart},
                                                        {"size", layout.CertificateSize}}
                                                : TJson();
  if (layout.HasTrailer) {
    TJson trailer;
    trailer["bytes"] = TJson::array();
    for (uint8_t b : layout.Trailer.Bytes) trailer["bytes"].push_back(b);
    trailer["marker_valid"] = layout.Trailer.MarkerValid();
    if (layout.Trailer.MarkerValid()) trailer["payload_offset"] = layout.PayloadOffset;
    out["trailer"] = std::move(trailer);
  } else {
    out["trailer"] = TJson();
  }
  // Strings and blobs are reported only with a valid marker, since the payload offset is written
  // only then.
  if (layout.HasTrailer && layout.Trailer.MarkerValid()) {
    out["separator"] = layout.Separator >= 0 ? TJson(layout.Separator) : TJson();
    TJson strings = TJson::array();
    // Slots run from 1 to kPayloadStringCount and index Strings directly. The two size slots get
    // fixed keys, and every other slot takes its key from kTextKeys[slot - 1].
    for (int slot = 1; slot <= kPayloadStringCount; ++slot) {
      const char* key = slot == kSetupSizeSlot  ? "setup_size"
                        : slot == kDataSizeSlot ? "data_size"
                                                : kTextKeys[slot - 1].Key;
      strings.push_back({{"slot", slot},
                         {"key", key},
                         {"text", Cp1252ToUtf8(layout.Table.Strings[static_cast<size_t>(slot)])}});
    }
    out["strings"] = std::move(strings);
    out["strings_complete"] = layout.Table.Complete;
    out["data_start"] = layout.SetupStart;
    if (layout.SizesValid) {
      // The blobs must end at or before the first byte of the trailer, which ends at TrailerEnd.
      const int64_t trailerStart = layout.TrailerEnd - kTrailerSize;
      const struct {
        const char* key;
        int64_t start, size;
      } blobs[] = {{"setup", layout.SetupStart, layout.SetupSize},
                   {"data", layout.DataStart, layout.DataSize}};
      for (const auto& b : blobs) {
        // Example: start 5000 and size 2000 end at 7000. With trailerStart at 6500 the blob does
        // not fit, so it is never read and only its bounds are reported.
        const bool fits = b.start + b.size <= trailerStart;
        TBlobSummary summary;
        if (fits) {
          // SummarizeBlob rewinds the window to position 0, so its reads begin at the blob's start
          // instead of the file's.
          TStreamWindow window(file, b.start, b.size);
          summary = SummarizeBlob(window);
        }
        out[b.key] = BlobJson(summary, b.start, b.size, fits);
      }
      // The count of bytes between the end of the payload and the start of the trailer.
      out["bytes_before_trailer"] = trailerStart - layout.PayloadEnd;
    }
  }
  const std::string problem = layout.Problem();
  // As with damage, no problem is written as null instead of "".
  out["problem"] = problem.empty() ? TJson() : TJson(problem);
  return out;
}

}  // namespace presetup::kit
