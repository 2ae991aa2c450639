/*
 * Decodes a fixed archive header and entry header from raw bytes, checks each field, and encodes
 * them back. The round trip must reproduce the input byte for byte.
 */
#include "compress/archive_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace presetup {
namespace {

TEST(ArchiveRecords, DecodeTheWorkedExampleAndEncodeItBack) {
  // The header's fixed fields end after the archive type, and the remaining bytes are zero.
  const uint8_t archive[kArchiveHeaderSize] = {0x53, 0x50, 0x49, 0x53, 0x1A, 0x4C, 0x5A,
                                               0x48, 0x83, 0x33, 0x18, 0x00, 0x01, 0,
                                               0,    0,    0,    0,    0,    0,    0};
  TArchiveHeader a;
  a.Decode(archive);
  EXPECT_EQ(std::memcmp(a.Signature, kArchiveSignature, 5), 0);
  EXPECT_EQ(std::string(a.CompressID, 3), "LZH");
  EXPECT_EQ(a.TotalSize, 1586051);
  EXPECT_EQ(a.ArchiveType, caMulti);
  uint8_t again[kArchiveHeaderSize];
  a.Encode(again);
  EXPECT_EQ(std::memcmp(again, archive, kArchiveHeaderSize), 0);

  // Multi-byte fields in the entry record are stored little-endian.
  const uint8_t entry[kEntryHeaderSize] = {0x08, 0x00, 0x00, 0x00, 0xC6, 0x28, 0x20, 0x00, 0x36,
                                           0x84, 0x03, 0x00, 0x9D, 0x19, 0x01, 0x00, 0x02, 0xBD,
                                           0xB3, 0x0C, 0x02, 0x00, 0x00, 0x00, 0x00};
  TEntryHeader e;
  e.Decode(entry);
  EXPECT_EQ(e.NameLength, 8);
  EXPECT_EQ(e.FileTime, 0);
  EXPECT_EQ(e.FileDate, 0x28C6);  // 2000-06-06
  EXPECT_EQ(e.Attributes, 0x20);
  EXPECT_EQ(e.ExpandedSize, 230454);
  EXPECT_EQ(e.CompressedSize, 72093);
  EXPECT_EQ(e.MethodIndex, kMethodLZH);
  EXPECT_EQ(e.Checksum, 34386877);
  EXPECT_EQ(e.LockValue, 0);
  // DateTime() puts FileDate in the high 16 bits and FileTime in the low 16. Here 0x28C6 and 0
  // give 0x28C60000.
  EXPECT_EQ(static_cast<uint32_t>(e.DateTime()), 0x28C60000u);
  uint8_t entryAgain[kEntryHeaderSize];
  e.Encode(entryAgain);
  EXPECT_EQ(std::memcmp(entryAgain, entry, kEntryHeaderSize), 0);
}

}  // namespace
}  // namespace presetup
