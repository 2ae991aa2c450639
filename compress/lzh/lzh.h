// The LZH method: LZ77 over a 4096-byte window, symbols coded with an adaptive Huffman model.
//
// The stream is one bit sequence, most significant bit of each byte first, without header or end
// marker. Each item is a symbol coded by the current adaptive tree (lzh_model.h); a symbol of 256
// or more is a match of symbol - 253 bytes and is followed by its position: a fixed prefix code
// for the upper six bits and the lower six bits verbatim. The decoder starts with a window of
// spaces and writes from position LZHWindowStart; it stops once it has produced the expected
// number of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "compress/common/bit_reader.h"
#include "compress/common/encode_stream.h"
#include "compress/common/frame.h"
#include "compress/common/history.h"
#include "compress/lzh/lzh_model.h"

namespace presetup {

constexpr unsigned LZHWindowSize = 4096;
constexpr unsigned LZHMinMatch = 3;
constexpr unsigned LZHMaxMatch = 60;
// The first write position; the window before it holds spaces, the 60 bytes after it zeros.
constexpr unsigned LZHWindowStart = LZHWindowSize - LZHMaxMatch;
constexpr unsigned LZHFirstLengthSymbol = 256;

// The position tables, indexed by the first 8 bits of a coded position: the upper six bits of the
// position and the length of their prefix code. The codes of each length are consecutive and in
// increasing order of the upper bits: one of 3 bits, 3 of 4, 8 of 5, 12 of 6, 24 of 7, 16 of 8.
struct TLZHPositionTables {
  uint8_t PositionUpper[256];
  uint8_t PositionCodeLength[256];
};

constexpr TLZHPositionTables MakeLZHPositionTables() {
  struct Range {
    unsigned first, last, upper, length;
  };
  constexpr Range ranges[] = {{0x00, 0x1F, 0, 3},  {0x20, 0x4F, 1, 4},  {0x50, 0x8F, 4, 5},
                              {0x90, 0xBF, 12, 6}, {0xC0, 0xEF, 24, 7}, {0xF0, 0xFF, 48, 8}};
  TLZHPositionTables t{};
  for (const Range& r : ranges) {
    for (unsigned i = r.first; i <= r.last; ++i) {
      // Every code of length L covers 2^(8 - L) values of the first byte.
      t.PositionUpper[i] = static_cast<uint8_t>(r.upper + ((i - r.first) >> (8 - r.length)));
      t.PositionCodeLength[i] = static_cast<uint8_t>(r.length);
    }
  }
  return t;
}

inline constexpr TLZHPositionTables LZHPositionTables = MakeLZHPositionTables();

// The window: a linear history (common/history.h) of 4096 bytes and 32 KiB of room.
constexpr size_t kLZHOutputRoom = 32768;
constexpr size_t kLZHWindowCapacity =
    LZHWindowSize + kLZHOutputRoom + LZHMaxMatch + kMatchCopySlack;

// Working storage of one entry, obtained as one block.
struct TLZHBuffers {
  TLZHModel Model;
  uint8_t Window[kLZHWindowCapacity];
};

// The symbol walk takes the bytes as the frame delivers them; the position reads take a byte as
// zero while the source counts as used up (after a cancelled refill). Past the end both read
// zero bits.
constexpr TInputEnd kLZHSymbolInputEnd = TInputEnd::AsDelivered;
constexpr TInputEnd kLZHPositionInputEnd = TInputEnd::ZeroWhileExhausted;

// The next n bits (1..8) of a position: one byte is fetched when 8 bits or fewer are left.
inline unsigned GetLZHBits(TBitReader& bits, unsigned n) {
  if (bits.Count() <= 8) bits.FetchByte<kLZHPositionInputEnd>();
  const unsigned value = bits.Peek(n);
  bits.Drop(n);
  return value;
}

// Decodes one LZH entry from a codec frame. The object is created per entry.
class TLZHDecoder {
 public:
  // Obtains the working storage and sets it up: starting tree, empty bit input, initial window.
  explicit TLZHDecoder(TCodecFrame& frame);
  TLZHDecoder(const TLZHDecoder&) = delete;
  TLZHDecoder& operator=(const TLZHDecoder&) = delete;

  // Decodes items until at least DestSize bytes have been written.
  void Expand(Longint DestSize);

  // The next match position (0..4095).
  unsigned DecodeLZHPosition();
  // The next 8 bits.
  unsigned GetLZHByte() { return presetup::GetLZHBits(bits_, 8); }
  // The next n bits (1..8).
  unsigned GetLZHBits(unsigned n) { return presetup::GetLZHBits(bits_, n); }

 private:
  TBitReader bits_;
  TCodecFrame& frame_;
  std::unique_ptr<TLZHBuffers> buffers_;
};

// Expands until DestSize bytes exist (a last match may run up to 59 bytes past it). DestSize 0
// reads nothing; a negative DestSize reads and writes nothing.
void ExpandLZH(TCodecFrame& frame, Longint DestSize);

// How hard the encoder looks for matches.
struct TLZHMatchSearch {
  // Defer a match by one byte when the next position has a longer one.
  bool Lazy = true;
  // Candidates examined per position; 0 examines every candidate in the window.
  unsigned MaxChain = 256;
};

// Appends the LZH code of data to out.
void EncodeLZH(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
void EncodeLZH(const uint8_t* data, size_t size, std::vector<uint8_t>& out,
               const TLZHMatchSearch& search);
// The same code for the input of streams, read chunkBytes at a time.
void EncodeLZH(TEncodeStreams& streams, const TLZHMatchSearch& search, size_t chunkBytes);

}  // namespace presetup
