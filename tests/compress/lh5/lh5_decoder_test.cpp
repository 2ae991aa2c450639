#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress/common/exceptions.h"
#include "compress/lh5/lh5_decoder.h"
#include "compress/lh5/lh5_encoder.h"
#include "compress/methods.h"
#include "compress/tcompress.h"
#include "tests/support/codec_harness.h"

namespace presetup {
namespace {

using testing::RunMethod;

// Assembles a bit stream field by field, most significant bit first, padded with zero bits.
class TFields {
 public:
  TFields& F(unsigned value, unsigned width) {
    for (unsigned k = width; k-- > 0;) bits_.push_back(((value >> k) & 1) != 0);
    return *this;
  }
  TFields& Append(const TFields& other) {
    bits_.insert(bits_.end(), other.bits_.begin(), other.bits_.end());
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] = static_cast<uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
    return out;
  }

 private:
  std::vector<bool> bits_;
};

std::vector<uint8_t> Repeat(char c, size_t n) {
  return std::vector<uint8_t>(n, static_cast<uint8_t>(c));
}
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A block head whose three codes each have one symbol: every symbol of the block costs no bits.
TFields OneSymbolBlock(unsigned size, unsigned charSymbol, unsigned positionSymbol = 0) {
  TFields f;
  f.F(size, 16);
  f.F(0, 5).F(0, 5);               // pre-tree: count 0, value 0
  f.F(0, 9).F(charSymbol, 9);      // character/length code: count 0, the one symbol
  f.F(0, 4).F(positionSymbol, 4);  // position code: count 0, the one symbol
  return f;
}

// The block size, pre-tree and character/length code of a block whose character/length code is
// {'a', 'b', length 255, length 256}, each 2 bits (00, 01, 10, 11).
TFields FourSymbolHead(unsigned size) {
  TFields f;
  f.F(size, 16);
  // Pre-tree: count 5, lengths 0 0 1, zero run 1, length 1: symbols 2 (long zero run) and
  // 4 (length 2) get the codes 0 and 1.
  f.F(5, 5).F(0, 3).F(0, 3).F(1, 3).F(1, 2).F(1, 3);
  // 510 lengths: 97 zeros, 'a' 2, 'b' 2, 409 zeros, 508 2, 509 2.
  f.F(510, 9);
  f.F(0, 1).F(97 - 20, 9).F(1, 1).F(1, 1);
  f.F(0, 1).F(409 - 20, 9).F(1, 1).F(1, 1);
  return f;
}

// The whole head, with the position code {0 (distance 1), 13 (distance 4097..8192)}, each 1 bit.
TFields FourSymbolBlock(unsigned size) {
  TFields f = FourSymbolHead(size);
  // Position code: count 14, lengths 1, twelve zeros, 1.
  f.F(14, 4).F(1, 3);
  for (int i = 0; i < 12; ++i) f.F(0, 3);
  f.F(1, 3);
  return f;
}

// A block whose character code gives every byte 8 bits and nothing else a code: the canonical
// code of each byte is the byte, so the symbols are the bytes as they stand. Its head is 43 bits
// long, so the bytes start in the middle of a byte of the stream.
TFields IdentityBlock(const std::vector<uint8_t>& bytes) {
  TFields f;
  f.F(static_cast<unsigned>(bytes.size()), 16);
  f.F(0, 5).F(8 + 2, 5);  // pre-tree: one symbol, "length 8", costing no bits
  f.F(256, 9);            // 256 character lengths, each that symbol
  f.F(0, 4).F(0, 4);      // position code: one symbol
  for (uint8_t b : bytes) f.F(b, 8);
  return f;
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 37 + i / 256);
  return v;
}

struct TSym {
  TFields& f;
  TSym& A() { return f.F(0b00, 2), *this; }
  TSym& B() { return f.F(0b01, 2), *this; }
  TSym& Len255Dist1() { return f.F(0b10, 2).F(0, 1), *this; }
  TSym& Len256Dist1() { return f.F(0b11, 2).F(0, 1), *this; }
  TSym& Len256Dist8192() { return f.F(0b11, 2).F(1, 1).F(4095, 12), *this; }
};

TEST(ExpandLH5, DecodesHandAssembledStreams) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    Longint expectedSize;
    std::vector<uint8_t> expanded;
  };
  // After 8192 bytes a distance of 8192 reads the bytes the write position is about to overwrite.
  TFields farBack = FourSymbolBlock(1 + 1 + 31 * 2 + 1);
  {
    TSym s{farBack};
    s.B().Len255Dist1();
    for (int i = 0; i < 31; ++i) s.A().Len255Dist1();
    s.Len256Dist8192();
  }
  // A match that wraps from window position 8191 to 0, then a distance-8192 match behind it.
  TFields wrap = FourSymbolBlock(1 + 32 + 1 + 1 + 1);
  {
    TSym s{wrap};
    s.A();
    for (int i = 0; i < 32; ++i) s.Len255Dist1();
    s.B().Len256Dist1().Len256Dist8192();
  }
  // Position code lengths 1, 2, ..., 13, 13: symbol p (p < 13) is p ones and a 0, so position 9
  // (distance 257..512) takes 10 bits and decodes through the node arrays below the table.
  TFields deepPosition = FourSymbolHead(5);
  deepPosition.F(14, 4);
  for (unsigned L = 1; L <= 13; ++L) {
    if (L < 7)
      deepPosition.F(L, 3);
    else
      deepPosition.F((1u << (L - 3)) - 2, L - 3);  // 111, L - 7 ones, 0
  }
  deepPosition.F((1u << 10) - 2, 10);                               // the second length 13
  deepPosition.F(0b01, 2).F(0b11, 2).F(0, 1);                       // 'b', length 256 at distance 1
  deepPosition.F(0b00, 2).F(0b10, 2).F(0, 1);                       // 'a', length 255 at distance 1
  deepPosition.F(0b11, 2).F(0b1111111110, 10).F(300 - 1 - 256, 8);  // length 256, distance 300
  // Two blocks: a size field of 0 stands for 65536 symbols before the next head.
  TFields twoBlocks = OneSymbolBlock(0, 'A');
  twoBlocks.Append(OneSymbolBlock(3, 'B'));

  // Bytes as they stand, then a block that matches back into them: length 10 at distance 2.
  TFields identity = IdentityBlock(Pattern(1000));
  identity.Append(OneSymbolBlock(1, 256 + 10 - 3, 1));
  std::vector<uint8_t> identityOut = Pattern(1000);
  for (int k = 0; k < 10; ++k) identityOut.push_back(identityOut[identityOut.size() - 2]);
  // Short ones, below the seven bytes the copy takes at a time, and back to back.
  TFields shortIdentity = IdentityBlock(Pattern(6));
  shortIdentity.Append(IdentityBlock(Pattern(1)));
  shortIdentity.Append(IdentityBlock(Pattern(15)));

  const Case cases[] = {
      {"identity block: the bytes as they stand", identity.Bytes(), 1010, identityOut},
      {"short identity blocks", shortIdentity.Bytes(), 22,
       Concat({Pattern(6), Pattern(1), Pattern(15)})},
      {"identity block cut by the expected size", IdentityBlock(Pattern(500)).Bytes(), 333,
       Pattern(333)},
      {"one-symbol block costs only its head", OneSymbolBlock(1000, 'A').Bytes(), 1000,
       Repeat('A', 1000)},
      {"block size 0 is 65536 symbols", twoBlocks.Bytes(), 65536 + 3,
       Concat({Repeat('A', 65536), Repeat('B', 3)})},
      {"no input reads as literal zeros", {}, 5000, Repeat('\0', 5000)},
      {"first match copies the window's spaces, whole", OneSymbolBlock(2, 509).Bytes(), 300,
       Repeat(' ', 512)},
      {"distance 8192", farBack.Bytes(), 8192 + 256,
       Concat({Repeat('b', 256), Repeat('a', 7936), Repeat('b', 256)})},
      {"window wraps inside a match", wrap.Bytes(), 8161 + 257 + 256,
       Concat({Repeat('a', 8161), Repeat('b', 257), Repeat('a', 256)})},
      {"position code longer than the table", deepPosition.Bytes(), 769,
       Concat({Repeat('b', 257), Repeat('a', 256), Repeat('b', 44), Repeat('a', 212)})},
      {"distance 1, length 256 repeats the last byte",
       [] {
         TFields f = FourSymbolBlock(2);
         TSym{f}.B().Len256Dist1();
         return f.Bytes();
       }(),
       257, Repeat('b', 257)},
  };
  for (const Case& c : cases) {
    Longint sum = -1;
    std::vector<uint8_t> out;
    ASSERT_NO_THROW(out = RunMethod(4, c.code, c.expectedSize, &sum)) << c.what;
    EXPECT_EQ(out, c.expanded) << c.what;
    EXPECT_EQ(sum, testing::SumOf(c.expanded)) << c.what;
  }
}

TEST(ExpandLH5, AStrictRunEndsWhereItsDataDoesAndStopsSoonAfterIt) {
  TFields hundredA = FourSymbolBlock(100);
  for (int i = 0; i < 100; ++i) TSym{hundredA}.A();  // 200 bits of codes
  const struct {
    const char* what;
    std::vector<uint8_t> code;
    Longint declared;
    const char* error;  // nullptr: expands
  } cases[] = {
      {"a high ratio is no damage: 7 bytes of one-symbol block", OneSymbolBlock(1000, 'A').Bytes(),
       1000, nullptr},
      {"two blocks, the first of 65536 symbols",
       [] {
         TFields f = OneSymbolBlock(0, 'A');
         f.Append(OneSymbolBlock(3, 'B'));
         return f.Bytes();
       }(),
       65539, nullptr},
      {"one byte more than the data holds", OneSymbolBlock(1000, 'A').Bytes(), 1001,
       "before the entry does"},
      {"a size raised to 2 GB stops within a block or two", OneSymbolBlock(1000, 'A').Bytes(),
       2000000000, "before the entry does"},
      {"data left over behind the declared size is no damage", hundredA.Bytes(), 10, nullptr},
      {"no data at all", {}, 5000, "before the entry does"},
  };
  for (const auto& c : cases) {
    TMemoryStream source(c.code), dest;
    Longint sum = 0;
    try {
      RunCodec(dest, source, static_cast<Longint>(c.code.size()), c.declared, kMethodLH5, sum,
               false, 0, {}, true);
      EXPECT_EQ(c.error, nullptr) << c.what;
      EXPECT_EQ(dest.GetSize(), c.declared) << c.what;
    } catch (const EDamagedArchive& e) {
      ASSERT_NE(c.error, nullptr) << c.what << ": " << e.Message;
      EXPECT_NE(e.Message.find(c.error), std::string::npos) << c.what << ": " << e.Message;
      // Stopped at once: at most the data's own blocks and one block of zero bits.
      EXPECT_LE(dest.GetSize(), 1000 + 65536) << c.what;
    }
  }
}

TEST(ExpandLH5, StopsAtExpectedSizeWithoutDecodingFurther) {
  // Five symbols, then bytes that would make a bad block head if they were ever decoded.
  std::vector<uint8_t> code = OneSymbolBlock(5, 'A').Bytes();
  code.insert(code.end(), {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(RunMethod(4, code, 5), Repeat('A', 5));
}

TEST(ExpandLH5, ExpectedSizeZeroReadsNothing) {
  // Bytes that would fail as a block head.
  TMemoryStream source(std::vector<uint8_t>(16, 0xFF));
  TMemoryStream dest;
  Longint sum = -1;
  RunCodec(dest, source, 16, 0, 4, sum, false, 0, {});
  EXPECT_EQ(source.GetPosition(), 0);
  EXPECT_TRUE(dest.Data().empty());
  EXPECT_EQ(sum, 0);
}

TEST(ExpandLH5, RejectsCorruptCodeTables) {
  struct Case {
    const char* what;
    TFields head;
  };
  auto head = [] { return TFields().F(1, 16); };
  const Case cases[] = {
      {"{1,1,1} fails the sum test", head().F(3, 5).F(1, 3).F(1, 3).F(1, 3).F(0, 2)},
      {"no lengths at all", head().F(3, 5).F(0, 3).F(0, 3).F(0, 3).F(0, 2)},
      {"over-full code whose sum is 2 x 65536",
       head().F(4, 5).F(1, 3).F(1, 3).F(1, 3).F(0, 2).F(1, 3)},
      {"pre-tree length above 16 (111, ten 1s, 0)", head().F(3, 5).F(0b1111111111111, 13).F(0, 1)},
      {"pre-tree value 19 in the one-symbol form", head().F(0, 5).F(19, 5)},
      {"character value 510 in the one-symbol form", head().F(0, 5).F(0, 5).F(0, 9).F(510, 9)},
      {"position value 14 in the one-symbol form",
       head().F(0, 5).F(0, 5).F(0, 9).F('A', 9).F(0, 4).F(14, 4)},
      {"zero run past the 511 character lengths", head().F(0, 5).F(2, 5).F(511, 9).F(512 - 20, 9)},
      {"character lengths all zero", head().F(0, 5).F(2, 5).F(511, 9).F(511 - 20, 9)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> code = c.head.Bytes();
    code.resize(code.size() + 8, 0);
    try {
      RunMethod(4, code, 10);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const ELZHBadDecodeTable& e) {
      EXPECT_EQ(e.Message, "Bad decode table in archive!") << c.what;
    }
  }
}

TEST(ExpandLH5, BadTableAfterGoodBlockKeepsWholeBlocksOnly) {
  // 9000 good bytes, then a bad head: the frame wrote the first full 8192-byte block only.
  TFields f = OneSymbolBlock(9000, 'A');
  f.F(1, 16).F(3, 5).F(1, 3).F(1, 3).F(1, 3).F(0, 2);
  TMemoryStream source(f.Bytes());
  TMemoryStream dest;
  Longint sum = 0;
  EXPECT_THROW(
      RunCodec(dest, source, static_cast<Longint>(source.GetSize()), 10000, 4, sum, false, 0, {}),
      ELZHBadDecodeTable);
  EXPECT_EQ(dest.Data(), Repeat('A', 8192));
}

TEST(ExpandLH5, SurplusPreTreeLengthIsIgnored) {
  // Pre-tree count 20: symbols 2 (long zero run) and 3 (length 1) get 1 bit each, and a 20th
  // length lies beyond the 19 symbols, where it must not enter the code.
  TFields f;
  f.F(4, 16);
  f.F(20, 5).F(0, 3).F(0, 3).F(1, 3).F(0, 2).F(1, 3);
  for (int i = 4; i < 19; ++i) f.F(0, 3);
  f.F(5, 3);
  // Character lengths: 65 zeros, 'A' 1, 'B' 1.
  f.F(67, 9).F(0, 1).F(65 - 20, 9).F(1, 1).F(1, 1);
  f.F(0, 4).F(0, 4);
  f.F(0b0110, 4);  // A B B A
  EXPECT_EQ(RunMethod(4, f.Bytes(), 4), testing::Bytes("ABBA"));
}

TEST(ExpandLH5, BadTableOfALockedEntryReportsAnInvalidKey) {
  const auto bad = TFields().F(1, 16).F(3, 5).F(1, 3).F(1, 3).F(1, 3).F(0, 2).Bytes();
  for (Longint lock : {0, 1}) {
    TCompress c;
    c.Key = 1234;
    TMemoryStream source(bad);
    TMemoryStream dest;
    auto expand = [&] {
      c.ExpandStream(dest, source, static_cast<Longint>(bad.size()), 10, 0, 4, "LH5", lock);
    };
    if (lock == 0)
      EXPECT_THROW(expand(), ELZHBadDecodeTable);
    else
      EXPECT_THROW(expand(), EInvalidKey);
  }
}

TEST(ExpandLH5, EntryEndsExactlyBehindItsCompressedBytes) {
  // The next entry header is read from where the expansion left the archive stream, so the
  // decoder must take every compressed byte, whichever 8192-byte read carries the last ones.
  for (size_t size : {1u, 100u, 20000u, 70001u, 200000u}) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>((i * i) >> 5);
    std::vector<uint8_t> code;
    EncodeLH5(data.data(), data.size(), code);
    const size_t entryBytes = code.size();
    code.insert(code.end(), {'N', 'E', 'X', 'T'});
    TCompress c;
    TMemoryStream source(code);
    TMemoryStream dest;
    c.ExpandStream(dest, source, static_cast<Longint>(entryBytes), static_cast<Longint>(size),
                   testing::SumOf(data), 4, "LH5", 0);
    EXPECT_EQ(dest.Data(), data) << size;
    EXPECT_EQ(source.GetPosition(), static_cast<int64_t>(entryBytes)) << size;
  }
}

}  // namespace
}  // namespace presetup
