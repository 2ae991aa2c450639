// The LZH encoder: hash chains over the 4096-byte window, greedy or lazy parsing, and the same
// adaptive model and position code that the decoder reads.
//
// The text is searched as the decoder will see it: 4036 spaces (the decoder's initial window)
// followed by the data, so early matches may reach into the spaces. The 60 window bytes behind
// the spaces are never referenced.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "compress/common/bit_writer.h"
#include "compress/common/encode_stream.h"
#include "compress/common/exceptions.h"
#include "compress/common/match_finder.h"
#include "compress/lzh/lzh.h"

namespace presetup {
namespace {

// The prefix code of the upper six bits of a position, taken from the decoder's tables.
struct TPositionCodes {
  uint8_t Code[64];
  uint8_t Length[64];
};

constexpr TPositionCodes MakePositionCodes() {
  TPositionCodes t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned u = LZHPositionTables.PositionUpper[i];
    unsigned length = LZHPositionTables.PositionCodeLength[i];
    t.Code[u] = static_cast<uint8_t>(i >> (8 - length));
    t.Length[u] = static_cast<uint8_t>(length);
  }
  return t;
}

constexpr TPositionCodes PositionCodes = MakePositionCodes();

struct TMatch {
  unsigned Length = 0;  // below LZHMinMatch: no match
  unsigned Distance = 0;
};

// The text as the decoder sees it, its initial spaces followed by the input, held from one
// window behind the position being coded to a little ahead of it.
class TTextWindow {
 public:
  // Bytes ahead of the coding position that one step of the encoder reads: the 3-byte hashes of
  // the positions a match covers, and a match at the position after it (or at the next position,
  // where the lazy parse looks).
  static constexpr size_t kLookahead = 2 * LZHMaxMatch + 4;

  TTextWindow(TEncodeStreams& streams, size_t chunkBytes)
      : streams_(streams),
        end_(LZHWindowStart + static_cast<size_t>(streams.Size)),
        bytes_(std::min(end_, LZHWindowSize + kLookahead + std::max<size_t>(chunkBytes, 1))) {
    std::fill(bytes_.begin(), bytes_.begin() + LZHWindowStart, ' ');
    filled_ = LZHWindowStart;
  }

  size_t End() const { return end_; }
  // The bytes at pos, which must lie between the oldest position kept and the end of the text.
  const uint8_t* At(size_t pos) const { return bytes_.data() + (pos - base_); }

  // Makes the text up to pos + kLookahead (or its end) available, dropping what lies more than
  // one window behind pos.
  void Ensure(size_t pos) {
    const size_t want = std::min(end_, pos + kLookahead);
    if (want <= base_ + filled_) return;
    const size_t keep = pos > LZHWindowSize ? pos - LZHWindowSize : 0;
    if (keep > base_) {
      const size_t drop = keep - base_;
      std::memmove(bytes_.data(), bytes_.data() + drop, filled_ - drop);
      filled_ -= drop;
      base_ = keep;
    }
    const auto n =
        static_cast<size_t>(std::min<uint64_t>(bytes_.size() - filled_, end_ - (base_ + filled_)));
    streams_.Read(bytes_.data() + filled_, n);
    filled_ += n;
  }

 private:
  TEncodeStreams& streams_;
  size_t end_;
  std::vector<uint8_t> bytes_;
  size_t base_ = 0;    // the position of bytes_[0]
  size_t filled_ = 0;  // bytes_ holds the text up to base_ + filled_
};

// The longest match for each position among the candidates of a hash chain over 3 bytes.
class TMatchFinder {
 public:
  TMatchFinder(const TTextWindow& text, unsigned maxChain)
      : text_(text), end_(text.End()), maxChain_(maxChain == 0 ? LZHWindowSize : maxChain) {}

  void Insert(size_t pos) {
    if (pos + LZHMinMatch > end_) return;
    chains_.Insert(text_.At(pos), static_cast<uint32_t>(pos));
  }

  // The longest match for pos among the candidates examined, the nearest of equal length.
  // Expects every position before pos inserted, and pos not yet.
  TMatch Find(size_t pos) const {
    TMatch best;
    if (pos + LZHMinMatch > end_) return best;
    auto maxLength = static_cast<unsigned>(std::min<size_t>(LZHMaxMatch, end_ - pos));
    const auto here32 = static_cast<uint32_t>(pos);
    const uint8_t* here = text_.At(pos);
    unsigned bestLength = LZHMinMatch - 1;
    unsigned chain = maxChain_;
    for (uint32_t cand = chains_.First(here, here32); cand != kNoPosition;
         cand = chains_.Next(cand, here32)) {
      const uint8_t* there = text_.At(cand);
      if (there[bestLength] == here[bestLength] && there[0] == here[0]) {
        unsigned length = CommonLength(there, here, maxLength);
        if (length > bestLength) {
          bestLength = length;
          best.Length = length;
          best.Distance = static_cast<unsigned>(pos - cand);
          if (length == maxLength) break;
        }
      }
      if (--chain == 0) break;
    }
    return best;
  }

 private:
  const TTextWindow& text_;
  size_t end_;
  unsigned maxChain_;
  THashChains<LZHWindowSize, 3> chains_;
};

class TLZHEncoder {
 public:
  explicit TLZHEncoder(std::vector<uint8_t>& out) : bits_(out) { model_.StartModel(); }

  void PutLiteral(uint8_t b) { PutSymbol(b); }

  void PutMatch(const TMatch& m) {
    PutSymbol(m.Length + (LZHFirstLengthSymbol - LZHMinMatch));
    unsigned p = m.Distance - 1;
    unsigned u = p >> 6;
    bits_.Put((uint64_t{PositionCodes.Code[u]} << 6) | (p & 63), PositionCodes.Length[u] + 6u);
  }

  void Finish() { bits_.Flush(); }

 private:
  static_assert(MaxTreeDepth <= TBitWriter::kMaxPut, "a symbol's code fits one Put");
  static_assert(8 + 6 <= TBitWriter::kMaxPut, "a position's code fits one Put");
  void PutSymbol(unsigned s) {
    // The path from the leaf up gives the code backwards. The bit of a node is the lowest bit of
    // its position, since every first child sits at an even one. The tree is a Huffman tree with
    // a root weight of at most 0x8000, so by the Fibonacci bound it is fewer than 25 levels deep.
    uint64_t code = 0;
    unsigned length = 0;
    for (unsigned k = model_.NodeParent[NodeCount + s]; k != RootNode; k = model_.NodeParent[k]) {
      code |= uint64_t{k & 1} << length;
      ++length;
    }
    bits_.Put(code, length);
    model_.UpdateModel(s);
  }

  TLZHModel model_;
  TBitWriter bits_;
};

}  // namespace

void EncodeLZH(TEncodeStreams& streams, const TLZHMatchSearch& search, size_t chunkBytes) {
  // The text as the decoder sees it: its initial spaces, then the data.
  constexpr size_t start = LZHWindowStart;
  // Positions are 32-bit, with one value kept free to mark an empty chain.
  if (streams.Size >= kNoPosition - start) throw EUnableToCompress();
  TTextWindow text(streams, chunkBytes);
  const size_t end = text.End();

  auto finder = std::make_unique<TMatchFinder>(text, search.MaxChain);
  text.Ensure(start);
  for (size_t pos = 0; pos < start; ++pos) finder->Insert(pos);

  TCodeOutput output(streams);
  TLZHEncoder encoder(output.Code());
  size_t pos = start;
  TMatch current = finder->Find(pos);
  while (pos < end) {
    // Each step reads at most TTextWindow::kLookahead bytes past pos.
    text.Ensure(pos);
    if (current.Length < LZHMinMatch) {
      encoder.PutLiteral(*text.At(pos));
      finder->Insert(pos);
      ++pos;
    } else {
      size_t firstUninserted = pos;
      if (search.Lazy && current.Length < LZHMaxMatch) {
        finder->Insert(pos);
        firstUninserted = pos + 1;
        TMatch next = finder->Find(pos + 1);
        if (next.Length > current.Length) {
          encoder.PutLiteral(*text.At(pos));
          ++pos;
          current = next;
          continue;
        }
      }
      encoder.PutMatch(current);
      for (size_t p = firstUninserted; p < pos + current.Length; ++p) finder->Insert(p);
      pos += current.Length;
    }
    current = finder->Find(pos);
    output.FlushIfFull();
  }
  encoder.Finish();
  output.Flush();
}

void EncodeLZH(const uint8_t* data, size_t size, std::vector<uint8_t>& out,
               const TLZHMatchSearch& search) {
  EncodeInMemory(data, size, out,
                 [&](TEncodeStreams& streams) { EncodeLZH(streams, search, kEncodeChunkBytes); });
}

void EncodeLZH(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  EncodeLZH(data, size, out, TLZHMatchSearch{});
}

}  // namespace presetup
