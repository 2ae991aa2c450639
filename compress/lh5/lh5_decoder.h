// The expanding direction of the LH5 method (the stream is described in lh5_format.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "compress/common/bit_reader.h"
#include "compress/common/frame.h"
#include "compress/common/history.h"
#include "compress/lh5/lh5_format.h"

namespace presetup {

// Expands until expectedSize bytes exist (a last match may run up to 255 bytes past it).
void ExpandLH5(TCodecFrame& frame, Longint expectedSize);

// Past the end of its data the method reads zero bits, and never takes bytes the frame still
// buffers once it has reported the source used up.
constexpr TInputEnd kLH5InputEnd = TInputEnd::ZerosOnceExhausted;

// The window: a linear history (common/history.h) of 8192 bytes and 256 KiB of room. The slack at
// the end lets a copy run a few bytes past a match of the longest length.
constexpr size_t kLH5OutputRoom = 262144;
constexpr size_t kLH5WindowCapacity =
    kLH5WindowSize + kLH5OutputRoom + kLH5MaxMatch + kMatchCopySlack;

// Working storage of one expansion, obtained as one block.
struct TLH5Buffers {
  uint8_t Window[kLH5WindowCapacity];
  // The decode tables of the current block's codes (common/huffman.h): a symbol, or a node number
  // to be followed through LeftChild / RightChild.
  uint16_t CharTable[kLH5CharTableCapacity];
  uint16_t ShortTable[kLH5ShortTableCapacity];
  uint16_t LeftChild[kLH5NodeCapacity];
  uint16_t RightChild[kLH5NodeCapacity];
  uint8_t CharLengths[kLH5CharLengthsCapacity];
  uint8_t ShortLengths[kLH5ShortLengthsCapacity];
  // The same codes for the fast loop, one entry holding all a lookup gives (see lh5_decoder.cpp):
  // one or two literals or a match length with the bits they take, a distance base with its
  // extra bits, or a mark that the code is longer than the table and needs the node walk.
  uint32_t FastChar[1u << kLH5CharTableBits];
  uint32_t FastPosition[1u << kLH5ShortTableBits];
};

// The state of one expansion. Nothing in it outlives the entry it was made for.
class TLH5Decoder {
 public:
  explicit TLH5Decoder(TCodecFrame& frame) : Bits(frame), frame_(frame) {}
  TLH5Decoder(const TLH5Decoder&) = delete;
  TLH5Decoder& operator=(const TLH5Decoder&) = delete;

  // Obtains the window and code tables and empties the block.
  void AllocateLH5Buffers();

  // Reads the pre-tree (19, 5, 3) or position code (14, 4, -1) lengths into ShortLengths and
  // builds ShortTable. A count of 0 makes a one-symbol code that costs no bits.
  void ReadShortLengths(uint16_t alphabetSize, uint8_t countBits, int16_t zeroRunAfter);
  // Reads the character/length code lengths through the pre-tree and builds CharTable.
  void ReadCharLengths();
  // Reads a block head: the symbol count and the three codes.
  void ReadBlockHead();

  // Decodes until expectedSize bytes have been handed to the frame.
  void Expand(Longint expectedSize);

  TBitReader Bits;
  std::unique_ptr<TLH5Buffers> Buffers;
  // Character/length symbols left in the current block; 0 means a block head comes next.
  uint16_t BlockCodesLeft = 0;
  // The current block's character code is the identity on bytes: every literal has 8 bits and
  // no match can occur, so the block's symbols are its bytes as they stand. An encoder writes
  // incompressible data so; the loop copies it instead of decoding it.
  bool IdentityBlock = false;

 private:
  TCodecFrame& frame_;
};

}  // namespace presetup
