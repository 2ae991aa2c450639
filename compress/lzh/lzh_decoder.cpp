// The LZH decoder. Decoding is bit-serial by nature: the tree changes after every symbol, so each
// symbol is a walk of one bit per level followed by an update of the model, and each level of the
// walk is a load that depends on the one before. What this code takes out of the way of that
// chain: the bits come from a 64-bit register topped up with one word load per item (no check
// per bit while a word is at hand); the walk remembers the positions it passed, so that the
// update counts them without climbing the parent links until the first exchange; everything it
// touches (register, tree arrays, frame cursors) is a few cache lines reached without calls.
#include <cstring>
#include <new>

#include "compress/lzh/lzh.h"
#include "platform/exceptions.h"

namespace presetup {

namespace {

// The most bits one item takes once a word is in the register: the deepest code and a position.
constexpr unsigned kPositionBits = 14;
static_assert(MaxTreeDepth + kPositionBits <= 56, "one word refill covers a whole item");

}  // namespace

TLZHDecoder::TLZHDecoder(TCodecFrame& frame)
    : bits_(frame), frame_(frame), buffers_(new (std::nothrow) TLZHBuffers) {
  if (!buffers_) throw EOutOfMemory();
  buffers_->Model.StartModel();
  std::memset(buffers_->LZHWindow, ' ', LZHWindowStart);
  // Streams never copy from here before writing it; a fixed value keeps the output independent
  // of whatever the storage held.
  std::memset(buffers_->LZHWindow + LZHWindowStart, 0, LZHWindowSize - LZHWindowStart);
}

unsigned TLZHDecoder::DecodeLZHChar() {
  TLZHModel& model = buffers_->Model;
  uint16_t path[SymbolCount];  // MaxTreeDepth + 1 would do; the rest costs nothing
  unsigned depth = 0;
  unsigned node = RootNode;
  path[0] = static_cast<uint16_t>(node);
  TBitReader bits = bits_;
  if (bits.WordAvailable()) [[likely]] {
    // At least 56 bits: the whole walk reads from the register.
    bits.RefillWord();
    uint64_t b = bits.Bits();
    for (unsigned first; (first = model.NodeChild[node]) < NodeCount;) {
      node = first + static_cast<unsigned>(b >> 63);
      b <<= 1;
      path[++depth] = static_cast<uint16_t>(node);
    }
    bits.Drop(depth);
  } else {
    // Near the end of a buffer: a byte whenever 8 bits or fewer are left, as each bit is needed.
    for (unsigned first; (first = model.NodeChild[node]) < NodeCount;) {
      if (bits.Count() <= 8) bits.FetchByte<kLZHSymbolInputEnd>();
      node = first + bits.Peek(1);
      bits.Drop(1);
      path[++depth] = static_cast<uint16_t>(node);
    }
  }
  bits_ = bits;
  const unsigned s = model.NodeChild[node] - NodeCount;
  model.UpdateModelAlong(s, path, depth);
  return s;
}

unsigned TLZHDecoder::DecodeLZHPosition() {
  unsigned i = GetLZHByte();
  unsigned upper = LZHPositionTables.PositionUpper[i];
  unsigned n = LZHPositionTables.PositionCodeLength[i] - 2u;
  unsigned e = GetLZHBits(n);
  return (upper << 6) | (((i << n) | e) & 63);
}

[[gnu::flatten]] void TLZHDecoder::Expand(Longint DestSize) {
  uint8_t* window = buffers_->LZHWindow;
  unsigned r = LZHWindowStart;
  // 64 bits: a last match may run past a DestSize near the largest 32-bit value.
  int64_t count = 0;
  while (count < DestSize) {
    unsigned s = DecodeLZHChar();
    if (s < LZHFirstLengthSymbol) {
      auto b = static_cast<uint8_t>(s);
      frame_.WriteDestByte(b);
      window[r] = b;
      r = (r + 1) & LZHWindowMask;
      ++count;
    } else {
      unsigned p = DecodeLZHPosition();
      unsigned from = (r - p - 1) & LZHWindowMask;
      unsigned length = s - (LZHFirstLengthSymbol - LZHMinMatch);
      if (p + 1 >= length && from + length <= LZHWindowSize && r + length <= LZHWindowSize) {
        // Neither side wraps and the source is complete before the copy starts.
        std::memmove(window + r, window + from, length);
        frame_.WriteDestBytes(window + r, length);
        r = (r + length) & LZHWindowMask;
      } else {
        // Byte by byte: the copy may overlap the bytes it produces.
        uint8_t bytes[LZHMaxMatch];
        for (unsigned k = 0; k < length; ++k) {
          uint8_t b = window[(from + k) & LZHWindowMask];
          bytes[k] = b;
          window[r] = b;
          r = (r + 1) & LZHWindowMask;
        }
        frame_.WriteDestBytes(bytes, length);
      }
      count += length;
    }
  }
}

void ExpandLZH(TCodecFrame& frame, Longint DestSize) {
  if (DestSize == 0) return;
  // The decoder's destructor releases the storage on every way out.
  TLZHDecoder decoder(frame);
  decoder.Expand(DestSize);
}

}  // namespace presetup
