// The multi-file archive: a 21-byte archive header, then entries of a 25-byte entry header, the
// name and the compressed data. All integers are little-endian; the records are read and written
// byte by byte, independent of how the compiler lays out the structs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "compress/common/events.h"
#include "platform/stream.h"

namespace presetup {

constexpr size_t kArchiveHeaderSize = 21;
constexpr size_t kEntryHeaderSize = 25;
constexpr uint8_t kArchiveSignature[5] = {'S', 'P', 'I', 'S', 0x1A};
constexpr uint8_t caMulti = 1;

// Method indices (compress/methods.h holds what each one is).
constexpr uint8_t kMethodStored = 0;
constexpr uint8_t kMethodRLE = 1;
constexpr uint8_t kMethodLZH = 2;
constexpr uint8_t kMethodCustom = 3;
constexpr uint8_t kMethodLH5 = 4;

struct TArchiveHeader {
  uint8_t Signature[5] = {};
  char CompressID[3] = {};
  Longint TotalSize = 0;
  uint8_t ArchiveType = 0;
  Longint Reserved = 0;
  Longint LockValue = 0;

  void Decode(const uint8_t bytes[kArchiveHeaderSize]);
  void Encode(uint8_t bytes[kArchiveHeaderSize]) const;
};

// True when bytes (at least the signature's length of them) start with the archive signature.
bool HasArchiveSignature(const uint8_t* bytes);
// Whether count bytes (fewer than a signature when the data was cut) begin like an archive.
bool StartsLikeArchive(const uint8_t* bytes, size_t count);
// True when the stream holds the archive signature at offset; leaves the stream at offset.
bool ArchiveSignatureAt(TStream& stream, int64_t offset);

// A new archive's header: the signature, the method ID (padded with spaces), the sizes, and the
// lock value 2 when a positive key will lock the entries.
void InitArchiveHeader(TArchiveHeader& header, const std::string& CompressID, uint8_t ArchiveType,
                       Longint TotalSize, Longint Key);

struct TEntryHeader {
  uint16_t NameLength = 0;
  uint16_t FileTime = 0;
  uint16_t FileDate = 0;
  uint16_t Attributes = 0;
  Longint ExpandedSize = 0;
  Longint CompressedSize = 0;
  uint8_t MethodIndex = 0;
  Longint Checksum = 0;
  Longint LockValue = 0;

  // Bytes 2 to 5 as one value: the date in the high word, the time in the low word.
  Longint DateTime() const {
    return static_cast<Longint>((static_cast<uint32_t>(FileDate) << 16) | FileTime);
  }
  void SetDateTime(Longint dosDateTime) {
    FileTime = static_cast<uint16_t>(static_cast<uint32_t>(dosDateTime) & 0xFFFF);
    FileDate = static_cast<uint16_t>(static_cast<uint32_t>(dosDateTime) >> 16);
  }

  void Decode(const uint8_t bytes[kEntryHeaderSize]);
  void Encode(uint8_t bytes[kEntryHeaderSize]) const;
};

}  // namespace presetup
