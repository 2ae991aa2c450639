// The payload an installer carries behind its stub image, shared by the stub (which reads it)
// and presetup-kit (which writes, inspects and unpacks it).
//
//   0 .. P-1      the stub image
//   P             separator byte (written as 0; never read)
//   P+1 ..        ten strings: a length byte n, then n bytes of Windows-1252 text
//   D ..          the setup archive (SetupArchiveSize bytes), then the data archive
//   E-4 .. E-1    trailer: Q low, Q high, R, marker 222;  P = Q * 10 + R
//   E .. N-1      nothing, or the certificate table of a signed Windows installer
//
// Slot 9 and 10 hold the decimal sizes of the two archives. The trailer reaches at most
// P = 65535 * 10 + 255 = 655,605. The archives end exactly where the trailer begins: a size that
// says otherwise is a damaged payload.
//
// E is the end of the file, except in a signed Windows image: signing appends a certificate table
// and points the image's security directory at it, and when that table ends the file, the trailer
// is the four bytes just before it. Signing first pads the file to a multiple of 8 with zeros;
// the writer aligns the file by writing the setup size with leading zeros, so that no padding
// comes between trailer and table, and the reader steps over such padding in an installer packed
// without it. (Zeros between the archives and the trailer could not be told from the end of an
// archive, nor from a size a few bytes too long.)
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/exceptions.h"
#include "platform/stream.h"

namespace presetup {

// The names under which an installer writes its two archives (into C:\temp, or a folder of the
// administrator's with --extract), and the setup programs the setup archive must deliver.
inline constexpr char kSetupArchiveName[] = "vek.dat";
inline constexpr char kDataArchiveName[] = "zdata1.dsk";
inline constexpr char kSetupProgram32Name[] = "vek_s32.exe";
inline constexpr char kSetupProgram16Name[] = "vek_s16.exe";

constexpr uint8_t kTrailerMarker = 222;
constexpr int64_t kTrailerSize = 4;
constexpr int kPayloadStringCount = 10;
constexpr uint32_t kMaxPayloadOffset = 65535u * 10u + 255u;
constexpr int kTextSlotCount = 8;  // slots 1..8 are texts; 9 and 10 the sizes

// The slots by what they hold.
constexpr int kCancelCaptionSlot = 1;
constexpr int kLabelSlot = 2;
constexpr int kWin16WarningSlot = 3;
constexpr int kStartingSlot = 4;
constexpr int kExpandErrorSlot = 5;
constexpr int kWorkingLabelSlot = 6;
constexpr int kLaunchErrorSlot = 7;
constexpr int kCaptionSlot = 8;
constexpr int kSetupSizeSlot = 9;
constexpr int kDataSizeSlot = 10;

// Slot k (1..10) at index k; index 0 is unused.
using TPayloadStrings = std::array<std::string, kPayloadStringCount + 1>;

// A payload that cannot be written or does not hold together.
class EPayloadError : public Exception {
 public:
  using Exception::Exception;
};

struct TPayloadTrailer {
  uint8_t Bytes[4] = {};

  uint32_t PayloadOffset() const {
    return (static_cast<uint32_t>(Bytes[0]) + 256u * Bytes[1]) * 10u + Bytes[2];
  }
  bool MarkerValid() const { return Bytes[3] == kTrailerMarker; }
};

// The trailer locating a payload at offset; false when the offset is beyond the trailer's reach.
bool EncodeTrailer(uint32_t payloadOffset, TPayloadTrailer& trailer);

// What the headers of a Windows image say about its signature. Every offset and size is checked
// against the bytes the file holds before anything is read through it: these headers come from
// whoever made the file.
struct TImageHeaders {
  bool IsImage = false;        // "MZ" and a PE header
  int64_t HeadersEnd = 0;      // the end of the optional header
  int64_t SecurityEntry = -1;  // the security directory's entry (8 bytes), -1 when there is none
  int64_t ChecksumAt = -1;     // the image checksum (4 bytes), -1 when there is none
  uint32_t TableOffset = 0;    // the certificate table as the entry names it (a file offset)
  uint32_t TableSize = 0;
  std::string Problem;  // a header naming bytes the file does not hold; "" when none does
};

// Reads the headers of a file that begins with "MZ"; any other file is no image and has none.
TImageHeaders ReadImageHeaders(TStream& file);

// Where the certificate table of a signed Windows image begins when it ends the file, else -1.
// Headers with a problem carry no signature.
int64_t CertificateTableStart(TStream& file);

// What is wrong with the signature the headers name in a file of fileSize bytes, or "": a table
// that runs past the end of the file, or one that ends it but overlaps the headers. (A table
// that ends before the end of the file is no signature of this file, and no fault either: the
// payload was added behind a stub signed on its own.)
std::string SignatureProblem(const TImageHeaders& headers, int64_t fileSize);

// Makes the image of a stub taken from a signed installer the unsigned stub again: its security
// directory emptied and its checksum, where it keeps one, computed anew. Packed and signed once
// more, it then carries no directory pointing into the payload. Raises EPayloadError, changing
// nothing, when the image's headers name bytes it does not hold.
void ForgetSignature(TMemoryStream& image);

// The end of the trailer (E above).
int64_t TrailerEnd(TStream& file);

// Reads the four bytes before TrailerEnd; false when the file is shorter than that.
bool ReadTrailer(TStream& file, TPayloadTrailer& trailer);

// True when archives that end at payloadEnd end the payload: the trailer follows them at once.
// Anything else is a size that does not match the file: a copy would take bytes of the trailer,
// or leave bytes of an archive behind.
bool ArchivesEndAtTrailer(TStream& file, int64_t payloadEnd);

struct TPayloadStringTable {
  TPayloadStrings Strings;
  int64_t DataStart = 0;  // the byte after the last string read
  bool Complete = true;   // false when the file ended inside the strings
};

// Reads the ten strings that start at payloadOffset + 1 (the separator is skipped unread). A file
// that ends inside them leaves the rest empty.
TPayloadStringTable ReadPayloadStrings(TStream& file, uint32_t payloadOffset);

// The texts of an installer, slots 1..8 at indexes 1..8, in Windows-1252.
using TInstallerTexts = std::array<std::string, kTextSlotCount + 1>;

// Names of the eight text slots in a texts file.
struct TTextKey {
  int Slot;
  const char* Key;
  const char* Role;
};
extern const TTextKey kTextKeys[kTextSlotCount];

// Parses a texts file: UTF-8 lines "key=value" (one for each of the eight keys), blank lines and
// lines starting with "#" ignored. The key may be surrounded by spaces; the value is everything
// after the first "=", spaces included. Raises EPayloadError naming the line for an unknown,
// repeated or missing key, a value that Windows-1252 cannot represent or longer than 255 bytes.
TInstallerTexts ParseTextsFile(const std::string& utf8);

// A texts file for the texts; raises EPayloadError for a text holding a line break.
std::string FormatTextsFile(const TInstallerTexts& texts);

// Appends the payload to out, behind a stub image of stubSize bytes already written there:
// separator, the eight texts and the two sizes (the setup size with as many leading zeros as end
// the file on a multiple of 8), both archives copied from their streams, and the trailer. Raises
// EPayloadError when the stub is beyond the trailer's reach, a text is longer than 255 bytes or the
// archives are too large for the stub's 32-bit sizes.
void WritePayload(TStream& out, int64_t stubSize, const TInstallerTexts& texts, TStream& setup,
                  int64_t setupSize, TStream& data, int64_t dataSize);

// The whole layout of an installer, read for inspection.
struct TInstallerLayout {
  int64_t FileSize = 0;
  int64_t TrailerEnd = 0;  // FileSize, or where the certificate table begins (less any padding)
  int64_t CertificateStart = -1;  // where the certificate table begins, -1 when unsigned
  int64_t CertificateSize = 0;    // bytes of the certificate table, 0 when unsigned
  int64_t ImageHeadersEnd = 0;    // the end of the stub's optional header, 0 when it is no image
  std::string ImageProblem;       // what is wrong with the image headers or their signature
  TPayloadTrailer Trailer;
  bool HasTrailer = false;
  uint32_t PayloadOffset = 0;
  int Separator = -1;  // -1 when the file has no byte there
  TPayloadStringTable Table;
  bool SizesValid = false;  // slots 9 and 10 are integers of at least 0
  int32_t SetupSize = 0;
  int32_t DataSize = 0;
  int64_t SetupStart = 0;
  int64_t DataStart = 0;
  int64_t PayloadEnd = 0;  // where the trailer should begin: data start + data size

  // What is wrong with the installer, or "" when the stub could read and copy all of it.
  std::string Problem() const;
};

TInstallerLayout ReadInstallerLayout(TStream& file);

}  // namespace presetup
