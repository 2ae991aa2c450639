// The LH5 method: LZ77 over an 8192-byte window, coded in blocks of static Huffman codes.
//
// Each block opens with a 16-bit count of character/length symbols and the code lengths of its
// three canonical codes (pre-tree, character/length, position); its symbols follow. Blocks run
// on bit-continuously, with no end marker: decoding stops when the expected size is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "compress/codec/frame.h"
#include "compress/lh5/bit_reader.h"
#include "compress/lh5/code_table.h"

namespace presetup {

// Expands until expectedSize bytes exist (a last match may run up to 255 bytes past it).
void ExpandLH5(TCodecFrame& frame, Longint expectedSize);

// The window: 8192 bytes of history followed by room for the output still to be handed to the
// frame. Decoding writes straight on past the history and hands the output over in large pieces;
// the last 8192 bytes then move back to the front. Distances never reach past the history, so
// this gives the same bytes as a circular 8192-byte window, and matches need no wrapping. The
// slack at the end lets a copy run a few bytes past a match of the longest length.
constexpr size_t kLH5OutputRoom = 65536;
constexpr size_t kLH5CopySlack = 16;
constexpr size_t kLH5WindowCapacity =
    kLH5WindowSize + kLH5OutputRoom + kLH5MaxMatch + kLH5CopySlack;

// The state of one expansion. Nothing in it outlives the entry it was made for.
class TLH5Decoder {
 public:
  explicit TLH5Decoder(TCodecFrame& frame) : Bits(frame), frame_(frame) {}
  ~TLH5Decoder() { ReleaseLH5Buffers(); }
  TLH5Decoder(const TLH5Decoder&) = delete;
  TLH5Decoder& operator=(const TLH5Decoder&) = delete;

  // Obtains the window and code tables and empties the bit reader and the block.
  void AllocateLH5Buffers();
  // Frees every buffer that is held; safe after a set-up that stopped halfway.
  void ReleaseLH5Buffers();

  // Reads the pre-tree (19, 5, 3) or position code (14, 4, -1) lengths into ShortLengths and
  // builds ShortTable. A count of 0 makes a one-symbol code that costs no bits.
  void ReadShortLengths(uint16_t alphabetSize, uint8_t countBits, int16_t zeroRunAfter);
  // Reads the character/length code lengths through the pre-tree and builds CharTable.
  void ReadCharLengths();
  // Reads a block head: the symbol count and the three codes.
  void ReadBlockHead();

  // Decodes until expectedSize bytes have been handed to the frame.
  void Expand(Longint expectedSize);

  TLH5BitReader Bits;

  std::unique_ptr<uint8_t[]> LH5Window;  // kLH5WindowCapacity bytes
  std::unique_ptr<uint16_t[]> LeftChild;
  std::unique_ptr<uint16_t[]> RightChild;
  // Once a block head has been read, an entry of CharTable or ShortTable that holds a symbol
  // also carries the symbol's code length in its top 4 bits.
  std::unique_ptr<uint16_t[]> ShortTable;
  std::unique_ptr<uint8_t[]> CharLengths;
  std::unique_ptr<uint16_t[]> CharTable;
  uint8_t ShortLengths[kLH5ShortLengthsCapacity] = {};
  // Character/length symbols left in the current block; 0 means a block head comes next.
  uint16_t BlockCodesLeft = 0;

 private:
  TCodecFrame& frame_;
};

}  // namespace presetup
