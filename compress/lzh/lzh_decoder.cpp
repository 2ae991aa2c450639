// The LZH decoder. Decoding is bit-serial by nature: the tree changes after every symbol, so each
// symbol is a walk of one bit per level followed by an update of the model, and each level of the
// walk is a load that depends on the one before. What this code takes out of the way of that
// chain: the bits come from a 64-bit register topped up with one word load per item (no check
// per bit while a word is at hand); the walk remembers the positions it passed, so that the
// update counts them without climbing the parent links until the first exchange; output goes
// into a linear history (no wrap, no call per byte) and reaches the frame in large pieces.
#include <algorithm>
#include <cstring>
#include <new>

#include "compress/lzh/lzh.h"
#include "platform/exceptions.h"

namespace presetup {

namespace {

// The most bits one item takes once a word is in the register: the deepest code and a position.
constexpr unsigned kPositionBits = 14;
static_assert(MaxTreeDepth + kPositionBits <= 56, "one word refill covers a whole item");

// The next symbol, walking down from the root; the model counts it.
inline unsigned DecodeChar(TBitReader& bits, TLZHModel& model) {
  uint16_t path[SymbolCount];  // MaxTreeDepth + 1 would do; the rest costs nothing
  unsigned depth = 0;
  unsigned node = RootNode;
  path[0] = static_cast<uint16_t>(node);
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
  const unsigned s = model.NodeChild[node] - NodeCount;
  model.UpdateModelAlong(s, path, depth);
  return s;
}

inline unsigned DecodePosition(TBitReader& bits) {
  const unsigned i = GetLZHBits(bits, 8);
  const unsigned upper = LZHPositionTables.PositionUpper[i];
  const unsigned n = LZHPositionTables.PositionCodeLength[i] - 2u;
  const unsigned e = GetLZHBits(bits, n);
  return (upper << 6) | (((i << n) | e) & 63);
}

}  // namespace

TLZHDecoder::TLZHDecoder(TCodecFrame& frame)
    : bits_(frame), frame_(frame), buffers_(new (std::nothrow) TLZHBuffers) {
  if (!buffers_) throw EOutOfMemory();
  buffers_->Model.StartModel();
  // The history as a ring from the first write position on: the 60 bytes there are zeros
  // (streams never copy from them before writing them; a fixed value keeps the output
  // independent of whatever the storage held), the rest spaces.
  std::memset(buffers_->Window, 0, LZHWindowSize - LZHWindowStart);
  std::memset(buffers_->Window + (LZHWindowSize - LZHWindowStart), ' ', LZHWindowStart);
}

unsigned TLZHDecoder::DecodeLZHPosition() {
  return DecodePosition(bits_);
}

void TLZHDecoder::Expand(Longint DestSize) {
  TLZHModel& model = buffers_->Model;
  TOutputWindow window(frame_, buffers_->Window, LZHWindowSize, kLZHOutputRoom, kLZHWindowCapacity);
  uint8_t* out = nullptr;  // the write position, set by the window
  window.Expand(DestSize, out, [&](uint8_t* stop) {
    // The run's state in locals of its own; a failure leaves the bit input behind anyway.
    TBitReader bits = bits_;
    while (out < stop) {
      const unsigned s = DecodeChar(bits, model);
      if (s < LZHFirstLengthSymbol) {
        *out++ = static_cast<uint8_t>(s);
        continue;
      }
      const unsigned distance = DecodePosition(bits) + 1;
      const unsigned length = s - (LZHFirstLengthSymbol - LZHMinMatch);
      window.CheckMatch(out, distance, TOutputWindow::CopyReach(length));
      CopyMatch(out, distance, length);
      out += length;
    }
    bits_ = bits;
  });
  bits_.ReportEnd();
}

void ExpandLZH(TCodecFrame& frame, Longint DestSize) {
  if (DestSize == 0) return;
  // The decoder's destructor releases the storage on every way out.
  TLZHDecoder decoder(frame);
  decoder.Expand(DestSize);
}

}  // namespace presetup
