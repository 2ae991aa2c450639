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
  Refill<true>();
  unsigned result = LZHBitBuffer >> 24;
  LZHBitBuffer <<= 8;
  LZHBitCount -= 8;
  return result;
}

unsigned TLZHDecoder::GetLZHBits(unsigned n) {
  Refill<true>();
  unsigned result = LZHBitBuffer >> (32 - n);
  LZHBitBuffer <<= n;
  LZHBitCount -= n;
  return result;
}

unsigned TLZHDecoder::DecodeLZHChar() {
  TLZHModel& model = buffers_->Model;
  unsigned c = model.NodeChild[RootNode];
  while (c < NodeCount) {
    Refill<false>();
    unsigned bit = LZHBitBuffer >> 31;
    LZHBitBuffer <<= 1;
    --LZHBitCount;
    c = model.NodeChild[c + bit];
  }
  unsigned s = c - NodeCount;
  model.UpdateModel(s);
  return s;
}

unsigned TLZHDecoder::DecodeLZHPosition() {
  unsigned i = GetLZHByte();
  unsigned upper = LZHPositionTables.PositionUpper[i];
  unsigned n = LZHPositionTables.PositionCodeLength[i] - 2u;
  unsigned e = GetLZHBits(n);
  return (upper << 6) | (((i << n) | e) & 63);
}

void TLZHDecoder::Expand(Longint DestSize) {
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
      // Byte by byte: the copy may overlap the bytes it produces.
      for (unsigned k = 0; k < length; ++k) {
        uint8_t b = window[(from + k) & LZHWindowMask];
        frame_.WriteDestByte(b);
        window[r] = b;
        r = (r + 1) & LZHWindowMask;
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
