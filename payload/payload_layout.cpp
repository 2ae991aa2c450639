/*
 * Reads and writes the payload that turns a bare stub image into an installer. Right after the
 * stub come a zero separator byte, length-prefixed Windows-1252 strings (texts plus the two
 * archive sizes in decimal), the setup and data archives, and a 4-byte trailer recording where the
 * payload begins. Signing appends a certificate table, so the reading side parses the PE headers
 * to find that table and the zero padding before it, and takes the trailer from just in front of
 * them. ReadInstallerLayout gathers the offsets and TInstallerLayout::Problem judges them in
 * order, while WritePayload aligns its output so signing adds no padding. ForgetSignature clears a
 * stub's security directory and checksum in memory, and the texts-file functions convert the text
 * slots to and from UTF-8 key=value lines.
 */
#include "payload/payload_layout.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/codepage.h"
#include "platform/int_convert.h"
#include "platform/strings.h"

namespace presetup {

// Maps each text slot to its key and the role written above it; FormatTextsFile writes keys in
// this order and ParseTextsFile looks them up here, so a slot without an entry can be neither read
// nor written.
const TTextKey kTextKeys[kTextSlotCount] = {
    {kCancelCaptionSlot, "cancel_caption",
     "caption of the cancel button (a \"&\" marks its accelerator)"},
    {kLabelSlot, "label", "text of the dialog's label at start"},
    {kWin16WarningSlot, "win16_warning",
     "warning when a 16-bit host lacks the 16-bit setup program"},
    {kStartingSlot, "starting", "kept in the payload; not shown"},
    {kExpandErrorSlot, "expand_error", "error when the setup archive cannot be expanded"},
    {kWorkingLabelSlot, "working_label", "text of the label while the stub works"},
    {kLaunchErrorSlot, "launch_error",
     "prefix of the launch error; the error code follows it directly"},
    {kCaptionSlot, "caption", "caption of the dialog window"},
};

// Stores the offset as a 16-bit quotient by ten plus a remainder byte, then the marker. For
// 123457: q = 12345 (bytes 0x39, 0x30) and r = 7. From 655360 on the quotient is capped, so 655400
// gives q = 65535 and r = 50. An offset above kMaxPayloadOffset returns false before the trailer
// is touched.
bool EncodeTrailer(uint32_t payloadOffset, TPayloadTrailer& trailer) {
  if (payloadOffset > kMaxPayloadOffset) return false;
  uint32_t q = payloadOffset / 10;
  if (q > 65535) q = 65535;  // the remainder byte carries the rest up to 255
  uint32_t r = payloadOffset - q * 10;
  trailer.Bytes[0] = static_cast<uint8_t>(q & 0xFF);
  trailer.Bytes[1] = static_cast<uint8_t>(q >> 8);
  trailer.Bytes[2] = static_cast<uint8_t>(r);
  trailer.Bytes[3] = kTrailerMarker;
  return true;
}

namespace {

// Signing puts the certificate table on an 8-byte boundary with zero bytes before it; TrailerEnd
// strips them and WritePayload aligns so none are needed.
constexpr int64_t kSignatureAlignment = 8;

// The little-endian value of `bytes` (1 to 4) bytes at `at`; false, with value 0, unless the file
// of `size` bytes holds all of them.
bool ReadLittleEndian(TStream& file, int64_t size, int64_t at, int bytes, uint32_t& value) {
  value = 0;
  // Written as a subtraction so that adding the byte count to a large `at` cannot overflow.
  if (at < 0 || at > size - bytes) return false;
  // Zeroed so the bytes not read, when fewer than 4 are asked for, add nothing to the value.
  uint8_t b[4] = {};
  file.SetPosition(at);
  if (file.Read(b, bytes) != bytes) return false;
  value = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  return true;
}

std::string Bytes(int64_t count) {
  return std::to_string(count) + " bytes";
}

}  // namespace

// A file without "MZ" or "PE\0\0" returns with IsImage false and no Problem. A PE image whose
// headers are cut short gets a Problem text instead. Callers treat a negative SecurityEntry or
// ChecksumAt as absent.
TImageHeaders ReadImageHeaders(TStream& file) {
  TImageHeaders h;
  const int64_t size = file.GetSize();
  uint32_t value = 0;
  if (!ReadLittleEndian(file, size, 0, 2, value) || value != 0x5A4D) return h;  // "MZ"
  // All arithmetic on offsets from the file is in 64 bits: a 32-bit offset plus a header size
  // must not wrap around to a small position.
  uint32_t peOffset = 0;
  // The 4-byte PE header offset sits at 0x3C, byte 60 of the DOS header.
  if (!ReadLittleEndian(file, size, 0x3C, 4, peOffset)) {
    h.Problem = "the file begins with \"MZ\" but ends at byte " + std::to_string(size) +
                ", inside the 64-byte DOS header of a Windows image";
    return h;
  }
  const int64_t pe = peOffset;
  if (pe + 4 > size) {
    h.Problem = "the PE header offset " + std::to_string(pe) +
                " (at byte 60) lies past the end of the file (" + Bytes(size) + ")";
    return h;
  }
  if (!ReadLittleEndian(file, size, pe, 4, value) || value != 0x4550) return h;  // "PE\0\0"
  h.IsImage = true;
  // The optional header follows the 4-byte signature and the 20-byte file header, whose last
  // 2-byte field, at pe + 20, gives its size.
  const int64_t optional = pe + 24;
  uint32_t optionalSize = 0;
  if (optional > size || !ReadLittleEndian(file, size, pe + 20, 2, optionalSize)) {
    h.Problem = "the PE file header at byte " + std::to_string(pe) +
                " runs past the end of the file (" + Bytes(size) + ")";
    return h;
  }
  // HeadersEnd is the end of the optional header; the section table after it is not counted.
  h.HeadersEnd = optional + optionalSize;
  if (h.HeadersEnd > size) {
    h.Problem = "the optional header (" + Bytes(optionalSize) + " at byte " +
                std::to_string(optional) + ") runs past the end of the file (" + Bytes(size) + ")";
    return h;
  }
  // From here on every field read lies inside the optional header, which the file holds.
  uint32_t magic = 0;
  if (optionalSize < 2 || !ReadLittleEndian(file, size, optional, 2, magic)) return h;
  // PE32 and PE32+ differ in where the directory count and the directories begin.
  int64_t countAt = 0;
  // 0x10B is PE32 and 0x20B is PE32+; any other magic leaves no checksum or security entry
  // recorded.
  if (magic == 0x10B) {
    countAt = 92;
  } else if (magic == 0x20B) {
    countAt = 108;
  } else {
    return h;
  }
  // CheckSum is at offset 64 in both formats and is recorded only when the optional header covers
  // it.
  if (optionalSize >= 64 + 4) h.ChecksumAt = optional + 64;
  uint32_t count = 0;
  if (countAt + 4 > optionalSize || !ReadLittleEndian(file, size, optional + countAt, 4, count))
    return h;  // no data directories
  constexpr uint32_t kSecurityDirectory = 4;
  // The security directory is entry 4, so a count of 4 or fewer means there is none.
  if (count <= kSecurityDirectory) return h;
  // Directories are 8 bytes each (offset, then size) after the 4-byte count: 92 + 4 + 32 = 128
  // into a PE32 optional header, 144 for PE32+.
  const int64_t entry = countAt + 4 + kSecurityDirectory * 8;
  if (entry + 8 > optionalSize) {
    h.Problem = "the optional header (" + Bytes(optionalSize) + " at byte " +
                std::to_string(optional) + ") is too short for the security directory among the " +
                std::to_string(count) + " data directories it counts";
    return h;
  }
  h.SecurityEntry = optional + entry;
  // Results go unchecked: entry + 8 fits the optional header, which fits the file.
  ReadLittleEndian(file, size, h.SecurityEntry, 4, h.TableOffset);
  ReadLittleEndian(file, size, h.SecurityEntry + 4, 4, h.TableSize);
  return h;
}

// Header problems win. A table ending short of the file end is not judged here;
// CertificateTableStart rejects it.
std::string SignatureProblem(const TImageHeaders& headers, int64_t fileSize) {
  if (!headers.Problem.empty()) return headers.Problem;
  if (headers.SecurityEntry < 0 || headers.TableOffset == 0 || headers.TableSize == 0) return "";
  // The security directory holds a file offset, not an address in memory.
  const int64_t start = headers.TableOffset;
  const int64_t end = start + int64_t{headers.TableSize};
  if (end > fileSize)
    return "the security directory names a certificate table of " + Bytes(headers.TableSize) +
           " at byte " + std::to_string(start) + ", past the end of the file (" + Bytes(fileSize) +
           ")";
  // Overlap matters only for a table ending at the file end, the one TrailerEnd would skip.
  if (end == fileSize && start < headers.HeadersEnd)
    return "the certificate table at byte " + std::to_string(start) +
           " overlaps the image headers, which end at byte " + std::to_string(headers.HeadersEnd);
  return "";
}

// The start of a certificate table that passes SignatureProblem and ends exactly at the file end;
// -1 for anything else.
int64_t CertificateTableStart(TStream& file) {
  const TImageHeaders headers = ReadImageHeaders(file);
  const int64_t size = file.GetSize();
  if (headers.SecurityEntry < 0 || headers.TableOffset == 0 || headers.TableSize == 0 ||
      !SignatureProblem(headers, size).empty())
    return -1;
  const int64_t start = headers.TableOffset;
  return start + int64_t{headers.TableSize} == size ? start : -1;
}

// Damaged headers throw before any byte changes; an image without a security entry stays as it is.
void ForgetSignature(TMemoryStream& image) {
  const TImageHeaders headers = ReadImageHeaders(image);
  if (!headers.Problem.empty())
    throw EPayloadError("cannot remove the signature of the stub: " + headers.Problem);
  if (headers.SecurityEntry < 0) return;
  // Both fields lie inside the optional header, and the image holds all of that.
  std::vector<uint8_t>& bytes = image.Data();
  // Offset and size are zeroed together, so readers find no certificate table.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(headers.SecurityEntry), 8, uint8_t{0});
  if (headers.ChecksumAt < 0) return;
  // The image checksum covers the whole file: where one is kept, compute it for the image as it
  // now is. 16-bit words summed with the carries folded back in, the checksum itself left out,
  // plus the length.
  const auto field = static_cast<size_t>(headers.ChecksumAt);
  // A stored checksum of zero stays zero, so an image that kept none still keeps none.
  if (std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(field),
                  bytes.begin() + static_cast<std::ptrdiff_t>(field + 4),
                  [](uint8_t b) { return b == 0; }))
    return;
  uint64_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // Skips both words of the checksum field, which is left out of its own sum.
    if (i == field || i == field + 2) continue;
    // An odd last byte is summed alone as the low half of a word.
    sum += bytes[i] | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0u);
    // Folding after each word keeps the running sum within 16 bits.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  // A final fold, then the length: a folded 0x1234 for a 0x600-byte image stores 0x00001834.
  sum = ((sum & 0xFFFF) + (sum >> 16)) + bytes.size();
  for (int i = 0; i < 4; ++i)
    bytes[field + static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (8 * i));
}

// The file size, or, when a certificate table ends the file, its start less the zero padding that
// signing put before it.
int64_t TrailerEnd(TStream& file) {
  const int64_t table = CertificateTableStart(file);
  if (table < 0) return file.GetSize();
  // Padding that signing put in front of the table: at most 7 zero bytes, up to the alignment.
  const int64_t size = file.GetSize();
  int64_t end = table;
  uint32_t byte = 0;
  // At most 7 zero bytes, the most that aligning to 8 can add.
  while (end > 0 && table - end < kSignatureAlignment - 1 &&
         ReadLittleEndian(file, size, end - 1, 1, byte) && byte == 0)
    --end;
  const int64_t aligned =
      (end + kSignatureAlignment - 1) / kSignatureAlignment * kSignatureAlignment;
  // The stripped end counts only if rounding it up to 8 reaches the table start, which happens
  // only when that start is a multiple of 8. A table at 1008 with zeros at 1005 to 1007 yields
  // 1005. A table at 1010 keeps 1010.
  return end < table && aligned == table ? end : table;
}

// False when the file is shorter than a trailer or the read comes up short.
bool ReadTrailer(TStream& file, TPayloadTrailer& trailer) {
  const int64_t end = TrailerEnd(file);
  if (end < kTrailerSize) return false;
  file.SetPosition(end - kTrailerSize);
  return file.Read(trailer.Bytes, kTrailerSize) == kTrailerSize;
}

// Requires the archives to end exactly where the trailer starts; Problem() rejects only an
// overrun.
bool ArchivesEndAtTrailer(TStream& file, int64_t payloadEnd) {
  return payloadEnd == TrailerEnd(file) - kTrailerSize;
}

// Skips the separator and reads kPayloadStringCount length-prefixed strings into slots from 1. A
// short read keeps the part read, marks the table incomplete and stops. DataStart is where reading
// stopped, which is the setup archive's start when the table is complete.
TPayloadStringTable ReadPayloadStrings(TStream& file, uint32_t payloadOffset) {
  TPayloadStringTable table;
  file.SetPosition(int64_t{payloadOffset} + 1);
  for (int slot = 1; slot <= kPayloadStringCount; ++slot) {
    uint8_t length = 0;
    if (file.Read(&length, 1) != 1) {
      table.Complete = false;
      break;
    }
    std::string text(length, '\0');
    int64_t got = length == 0 ? 0 : file.Read(text.data(), length);
    text.resize(static_cast<size_t>(got));
    table.Strings[static_cast<size_t>(slot)] = text;
    if (got != length) {
      table.Complete = false;
      break;
    }
  }
  table.DataStart = file.GetPosition();
  return table;
}

// Blank lines and lines whose first non-blank is # are skipped, and a trailing CR is dropped.
// Every known key must appear exactly once. Error line numbers count every line, comments
// included.
TInstallerTexts ParseTextsFile(const std::string& utf8) {
  TInstallerTexts texts;
  bool seen[kTextSlotCount + 1] = {};
  size_t pos = 0;
  if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;  // a byte-order mark
  int lineNumber = 0;
  while (pos < utf8.size()) {
    size_t end = utf8.find('\n', pos);
    if (end == std::string::npos) end = utf8.size();
    std::string line = utf8.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) throw EPayloadError(where + "expected key=value");
    // The key runs from the first non-blank to the first =, with trailing blanks trimmed. The
    // value keeps everything after it, so " label = Hi" gives key label and value " Hi".
    std::string key = line.substr(first, eq - first);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    const TTextKey* found = nullptr;
    for (const TTextKey& k : kTextKeys)
      if (key == k.Key) found = &k;
    if (!found) throw EPayloadError(where + "unknown key \"" + key + "\"");
    if (seen[found->Slot]) throw EPayloadError(where + "\"" + key + "\" is given twice");
    seen[found->Slot] = true;
    std::string value, bad;
    if (!Utf8ToCp1252(line.substr(eq + 1), value, &bad))
      throw EPayloadError(where + "\"" + key + "\" holds " + bad +
                          ", which Windows-1252 cannot represent");
    // The limit is on Windows-1252 bytes, stored behind a one-byte length; the UTF-8 text may be
    // longer.
    if (value.size() > kShortStringMax)
      throw EPayloadError(where + "\"" + key + "\" is " + std::to_string(value.size()) +
                          " bytes long in Windows-1252; at most 255 fit");
    texts[static_cast<size_t>(found->Slot)] = value;
  }
  for (const TTextKey& k : kTextKeys)
    if (!seen[k.Slot]) throw EPayloadError(std::string("the key \"") + k.Key + "\" is missing");
  return texts;
}

// Output reads back through ParseTextsFile: a header comment, then per key a role comment and its
// key=value line.
std::string FormatTextsFile(const TInstallerTexts& texts) {
  std::string out =
      "# Texts of a presetup installer: key=value, UTF-8. The value is everything after the\n"
      "# first \"=\"; each must fit 255 bytes in Windows-1252.\n";
  for (const TTextKey& k : kTextKeys) {
    const std::string& text = texts[static_cast<size_t>(k.Slot)];
    // ParseTextsFile splits on LF and drops a trailing CR, so a text holding either would not read
    // back unchanged.
    if (text.find_first_of("\r\n") != std::string::npos)
      throw EPayloadError(std::string("the text \"") + k.Key +
                          "\" holds a line break, which a texts file cannot carry");
    out += std::string("\n# ") + k.Role + "\n" + k.Key + "=" + Cp1252ToUtf8(text) + "\n";
  }
  return out;
}

// The trailer records stubSize as the payload offset, so out must already hold exactly stubSize
// bytes of stub.
void WritePayload(TStream& out, int64_t stubSize, const TInstallerTexts& texts, TStream& setup,
                  int64_t setupSize, TStream& data, int64_t dataSize) {
  TPayloadTrailer trailer;
  if (stubSize < 0 || !EncodeTrailer(static_cast<uint32_t>(stubSize), trailer))
    throw EPayloadError("the stub is " + std::to_string(stubSize) +
                        " bytes; the trailer locates a payload only up to " +
                        std::to_string(kMaxPayloadOffset) + " bytes into the file");
  // Summed in 64 bits; Problem() reads each size back as a 32-bit value.
  if (setupSize < 0 || dataSize < 0 || setupSize + dataSize > INT32_MAX)
    throw EPayloadError("the archives add up to " + std::to_string(setupSize + dataSize) +
                        " bytes; at most " + std::to_string(INT32_MAX) + " fit the stub's sizes");
  TPayloadStrings strings;
  for (int slot = 1; slot <= kTextSlotCount; ++slot) {
    const std::string& text = texts[static_cast<size_t>(slot)];
    if (text.size() > kShortStringMax)
      throw EPayloadError("text " + std::to_string(slot) + " is " + std::to_string(text.size()) +
                          " bytes long; at most 255 fit");
    strings[static_cast<size_t>(slot)] = text;
  }
  strings[kSetupSizeSlot] = std::to_string(setupSize);
  strings[kDataSizeSlot] = std::to_string(dataSize);

  // Ending on a multiple of 8 leaves nothing for signing to pad: the trailer then stays just
  // before the certificate table. The alignment goes into the setup size as leading zeros, so
  // that the archives still end where the trailer begins.
  int64_t end = stubSize + 1 + setupSize + dataSize + kTrailerSize;
  for (int slot = 1; slot <= kPayloadStringCount; ++slot)
    end += 1 + static_cast<int64_t>(strings[static_cast<size_t>(slot)].size());
  // The zeros needed to reach a multiple of 8. An end of 1003 gives 5, so "4096" becomes
  // "000004096" and the file ends at 1008. Each zero adds one byte to the head without changing
  // the number.
  const int64_t alignment = (kSignatureAlignment - end % kSignatureAlignment) % kSignatureAlignment;
  strings[kSetupSizeSlot].insert(0, static_cast<size_t>(alignment), '0');

  // Built whole so it goes out in one write; its layout must match ReadPayloadStrings.
  std::string head(1, '\0');  // the separator
  for (int slot = 1; slot <= kPayloadStringCount; ++slot) {
    const std::string& s = strings[static_cast<size_t>(slot)];
    head += static_cast<char>(s.size());
    head += s;
  }
  out.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
  if (setupSize > 0) out.CopyFrom(setup, setupSize);
  if (dataSize > 0) out.CopyFrom(data, dataSize);
  // Last, so the unsigned file ends on the trailer.
  out.WriteBuffer(trailer.Bytes, kTrailerSize);
}

// Collects offsets without judging them, leaving that to Problem(). The payload fields are filled
// only when the trailer marker is valid, and the archive offsets only when both sizes parse as
// non-negative.
TInstallerLayout ReadInstallerLayout(TStream& file) {
  TInstallerLayout layout;
  layout.FileSize = file.GetSize();
  layout.TrailerEnd = TrailerEnd(file);
  const TImageHeaders headers = ReadImageHeaders(file);
  layout.ImageProblem = SignatureProblem(headers, layout.FileSize);
  if (headers.IsImage) layout.ImageHeadersEnd = headers.HeadersEnd;
  layout.CertificateStart = CertificateTableStart(file);
  if (layout.CertificateStart >= 0)
    layout.CertificateSize = layout.FileSize - layout.CertificateStart;
  layout.HasTrailer = ReadTrailer(file, layout.Trailer);
  if (!layout.HasTrailer || !layout.Trailer.MarkerValid()) return layout;
  layout.PayloadOffset = layout.Trailer.PayloadOffset();
  // The separator is read only when the offset lies before the trailer end.
  if (int64_t{layout.PayloadOffset} < layout.TrailerEnd) {
    uint8_t separator = 0;
    file.SetPosition(layout.PayloadOffset);
    if (file.Read(&separator, 1) == 1) layout.Separator = separator;
  }
  // Read even for an out-of-range offset; a short read leaves the table incomplete for Problem()
  // to report.
  layout.Table = ReadPayloadStrings(file, layout.PayloadOffset);
  layout.SizesValid = TryStrToInt(layout.Table.Strings[kSetupSizeSlot], layout.SetupSize) &&
                      TryStrToInt(layout.Table.Strings[kDataSizeSlot], layout.DataSize) &&
                      layout.SetupSize >= 0 && layout.DataSize >= 0;
  layout.SetupStart = layout.Table.DataStart;
  if (layout.SizesValid) {
    layout.DataStart = layout.SetupStart + layout.SetupSize;
    layout.PayloadEnd = layout.DataStart + layout.DataSize;
  }
  return layout;
}

// Returns the first problem, or empty. The checks run from trailer and headers through the stub
// bounds and the strings to the archive sizes, each relying on fields the earlier ones vouched
// for.
std::string TInstallerLayout::Problem() const {
  if (!HasTrailer) return "the file is too short to hold a trailer";
  // Headers that do not hold together come first: they may well be why the trailer is wrong.
  if (!ImageProblem.empty()) return "damaged Windows image: " + ImageProblem;
  if (!Trailer.MarkerValid()) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "no payload: the trailer marker is 0x%02X, not 0x%02X",
                  Trailer.Bytes[3], kTrailerMarker);
    return buf;
  }
  // A table starting at or before the payload offset would lie inside the stub image.
  if (CertificateStart >= 0 && CertificateStart <= int64_t{PayloadOffset})
    return "the certificate table at byte " + std::to_string(CertificateStart) +
           " begins inside the stub image (" + std::to_string(PayloadOffset) + " bytes)";
  // The stub taken out alone must hold its own headers (unpack clears its signature there).
  if (ImageHeadersEnd > int64_t{PayloadOffset})
    return "the image headers run to byte " + std::to_string(ImageHeadersEnd) +
           ", past the end of the stub image (" + std::to_string(PayloadOffset) + " bytes)";
  const int64_t trailerStart = TrailerEnd - kTrailerSize;
  // The separator byte at the payload offset must come before the trailer.
  if (int64_t{PayloadOffset} + 1 > trailerStart)
    return "the payload offset " + std::to_string(PayloadOffset) + " lies beyond the payload";
  if (!Table.Complete || Table.DataStart > trailerStart)
    return "the ten strings run past the end of the payload";
  for (int slot : {kSetupSizeSlot, kDataSizeSlot}) {
    int32_t value = 0;
    const std::string& text = Table.Strings[static_cast<size_t>(slot)];
    // Parsed as 32 bits, matching the INT32_MAX limit WritePayload keeps.
    if (!TryStrToInt(text, value) || value < 0)
      return "string " + std::to_string(slot) + " is not a size: \"" + text + "\"";
  }
  // Archives ending before the trailer pass here; ArchivesEndAtTrailer tests for an exact end.
  if (PayloadEnd > trailerStart)
    return "the archives run " + std::to_string(PayloadEnd - trailerStart) +
           " bytes past the start of the trailer";
  return "";
}

}  // namespace presetup
