/*
 * Reads and writes the archive and entry headers field by field at fixed offsets, low byte first,
 * and tests for the archive signature in memory or at a stream offset. InitArchiveHeader fills the
 * fields of a new archive's header, which Encode then turns into its 21 bytes.
 */
#include "compress/archive_format.h"

#include <algorithm>
#include <cstring>

namespace presetup {
namespace {

uint16_t Get16(const uint8_t* p) {
  // The bytes promote to int before the shift, so p[1] << 8 keeps its high bits until the cast to
  // 16 bits.
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
Longint Get32(const uint8_t* p) {
  return static_cast<Longint>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, Longint value) {
  auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool HasArchiveSignature(const uint8_t* bytes) {
  return StartsLikeArchive(bytes, sizeof kArchiveSignature);
}

bool StartsLikeArchive(const uint8_t* bytes, size_t count) {
  // Only the first min(count, 5) bytes are compared: a cut buffer of 3 bytes matches when those 3
  // agree with the signature.
  return std::memcmp(bytes, kArchiveSignature, std::min(count, sizeof kArchiveSignature)) == 0;
}

bool ArchiveSignatureAt(TStream& stream, int64_t offset) {
  uint8_t head[sizeof kArchiveSignature];
  stream.SetPosition(offset);
  // A short read counts as no signature, without looking at the bytes that did arrive.
  const bool found = stream.Read(head, sizeof head) == static_cast<int64_t>(sizeof head) &&
                     HasArchiveSignature(head);
  // The position goes back to offset whether or not the signature was found.
  stream.SetPosition(offset);
  return found;
}

void InitArchiveHeader(TArchiveHeader& header, const std::string& CompressID, uint8_t ArchiveType,
                       Longint TotalSize, Longint Key) {
  std::memcpy(header.Signature, kArchiveSignature, sizeof kArchiveSignature);
  // IDs shorter than 3 characters are padded with spaces and longer ones cut: "LH" becomes "LH ".
  for (size_t i = 0; i < 3; ++i) header.CompressID[i] = i < CompressID.size() ? CompressID[i] : ' ';
  header.TotalSize = TotalSize;
  header.ArchiveType = ArchiveType;
  header.Reserved = 0;
  // A zero or negative key leaves the archive unlocked.
  header.LockValue = Key > 0 ? 2 : 0;
}

// Offsets 0 to 4 signature, 5 to 7 ID, 8 total size, 12 type, 13 reserved, 17 lock value: 21 bytes
// in all.
void TArchiveHeader::Decode(const uint8_t b[kArchiveHeaderSize]) {
  std::memcpy(Signature, b, 5);
  std::memcpy(CompressID, b + 5, 3);
  TotalSize = Get32(b + 8);
  ArchiveType = b[12];
  Reserved = Get32(b + 13);
  LockValue = Get32(b + 17);
}

void TArchiveHeader::Encode(uint8_t b[kArchiveHeaderSize]) const {
  std::memcpy(b, Signature, 5);
  std::memcpy(b + 5, CompressID, 3);
  Put32(b + 8, TotalSize);
  b[12] = ArchiveType;
  Put32(b + 13, Reserved);
  Put32(b + 17, LockValue);
}

// Offsets 0, 2, 4, 6 hold 16-bit fields, 8 and 12 the sizes, 16 the method byte, 17 and 21 the
// checksum and lock value: 25 bytes.
void TEntryHeader::Decode(const uint8_t b[kEntryHeaderSize]) {
  NameLength = Get16(b);
  FileTime = Get16(b + 2);
  FileDate = Get16(b + 4);
  Attributes = Get16(b + 6);
  ExpandedSize = Get32(b + 8);
  CompressedSize = Get32(b + 12);
  MethodIndex = b[16];
  Checksum = Get32(b + 17);
  LockValue = Get32(b + 21);
}

void TEntryHeader::Encode(uint8_t b[kEntryHeaderSize]) const {
  Put16(b, NameLength);
  Put16(b + 2, FileTime);
  Put16(b + 4, FileDate);
  Put16(b + 6, Attributes);
  Put32(b + 8, ExpandedSize);
  Put32(b + 12, CompressedSize);
  b[16] = MethodIndex;
  Put32(b + 17, Checksum);
  Put32(b + 21, LockValue);
}

}  // namespace presetup
