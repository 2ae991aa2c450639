// The LH5 method: LZ77 over an 8192-byte window, coded in blocks of static Huffman codes.
//
// Each block opens with a 16-bit count of character/length symbols and the code lengths of its
// three canonical codes (pre-tree, character/length, position); its symbols follow. Blocks run
// on bit-continuously, with no end marker: decoding stops when the expected size is reached.
#pragma once

#include <cstdint>
#include <memory>

#include "compress/codec/frame.h"
#include "compress/lh5/bit_reader.h"
#include "compress/lh5/code_table.h"

namespace presetup {

// Expands until expectedSize bytes exist (a last match may run up to 255 bytes past it).
void ExpandLH5(TCodecFrame& frame, Longint expectedSize);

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

  // The next character/length symbol (0 to 509); reads a block head first when the block is
  // used up.
  uint16_t DecodeLH5Char();
  // The distance - 1 (0 to 8191) of the match whose length was just decoded.
  uint16_t DecodeLH5Position();

  // Decodes until expectedSize bytes have been written to the frame.
  void Expand(Longint expectedSize);

  TLH5BitReader Bits;

  std::unique_ptr<uint8_t[]> LH5Window;
  std::unique_ptr<uint16_t[]> LeftChild;
  std::unique_ptr<uint16_t[]> RightChild;
  std::unique_ptr<uint16_t[]> ShortTable;
  std::unique_ptr<uint8_t[]> CharLengths;
  std::unique_ptr<uint16_t[]> CharTable;
  uint8_t ShortLengths[kLH5ShortLengthsCapacity] = {};
  uint16_t BlockCodesLeft = 0;

 private:
  void ReadBlockHead();
  void CopyMatch(unsigned source, unsigned length);

  TCodecFrame& frame_;
  unsigned position_ = 0;  // where the next byte goes in LH5Window
};

}  // namespace presetup
