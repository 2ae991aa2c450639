// The LZH decoder. Decoding is bit-serial by nature: the tree changes after every symbol, so each
// symbol is a walk of one bit per level followed by an update of the model. What keeps it fast is
// that everything it touches per bit (bit buffer, tree arrays, frame cursors) is a few cache lines
// reached without calls; the frame and the stream are reached once per 8 bits and once per output
// byte through inline functions.
#include "compress/codec/lzh.h"

#include <cstring>
#include <new>

#include "platform/exceptions.h"

namespace presetup {

TLZHDecoder::TLZHDecoder(TCodecFrame& frame)
    : frame_(frame), buffers_(new (std::nothrow) TLZHBuffers) {
  if (!buffers_) throw EOutOfMemory();
  buffers_->Model.StartModel();
  std::memset(buffers_->LZHWindow, ' ', LZHWindowStart);
  // Streams never copy from here before writing it; a fixed value keeps the output independent
  // of whatever the storage held.
  std::memset(buffers_->LZHWindow + LZHWindowStart, 0, LZHWindowSize - LZHWindowStart);
}

unsigned TLZHDecoder::GetLZHByte() {
  RefillPositionBits();
  unsigned result = LZHBitBuffer >> 24;
  LZHBitBuffer <<= 8;
  LZHBitCount -= 8;
  return result;
}

unsigned TLZHDecoder::GetLZHBits(unsigned n) {
  RefillPositionBits();
  unsigned result = LZHBitBuffer >> (32 - n);
  LZHBitBuffer <<= n;
  LZHBitCount -= n;
  return result;
}

unsigned TLZHDecoder::DecodeLZHChar() {
  const TLZHModel& model = buffers_->Model;
  // Locals, so that the bit state stays in registers across the frame's out-of-line refill.
  uint32_t bits = LZHBitBuffer;
  unsigned count = LZHBitCount;
  unsigned c = model.NodeChild[RootNode];
  while (c < NodeCount) {
    if (count <= 8) {
      bits |= static_cast<uint32_t>(frame_.ReadSourceByte()) << (24 - count);
      count += 8;
    }
    c = model.NodeChild[c + (bits >> 31)];
    bits <<= 1;
    --count;
  }
  LZHBitBuffer = bits;
  LZHBitCount = count;
  unsigned s = c - NodeCount;
  buffers_->Model.UpdateModel(s);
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
