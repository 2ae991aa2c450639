// The encoder finds matches with hash chains over 3-byte prefixes, parses lazily (a match is
// deferred by one byte when the next position starts a longer one), and codes the symbols in
// blocks with per-block canonical Huffman codes limited to 16 bits.
#include "compress/lh5/lh5_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "compress/lh5/code_table.h"

namespace presetup {

namespace {

// Symbols per block: large enough to amortise the block head, small enough to follow changes
// in the data.
constexpr size_t kBlockSymbols = 16384;

constexpr unsigned kHashBits = 15;
constexpr uint32_t kNoPosition = 0xFFFFFFFF;
// Candidates examined per position; fewer once a good match is in hand.
constexpr unsigned kMaxChain = 256;
constexpr unsigned kGoodLength = 32;
// A match this long is taken without looking at the next position.
constexpr unsigned kMaxLazy = 128;
// A 3-byte match further back than this costs more than three literals.
constexpr unsigned kTooFar = 4096;

constexpr uint16_t kFirstLengthSymbol = 256;

// Writes bits most significant first.
class TBitWriter {
 public:
  explicit TBitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // value holds n (0 to 24) bits.
  void Put(uint32_t value, unsigned n) {
    accumulator_ = (accumulator_ << n) | value;
    count_ += n;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(static_cast<uint8_t>(accumulator_ >> count_));
    }
  }

  // Pads the last byte with zero bits.
  void Flush() {
    if (count_ > 0) out_.push_back(static_cast<uint8_t>(accumulator_ << (8 - count_)));
    count_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t accumulator_ = 0;
  unsigned count_ = 0;
};

// Canonical codes: by increasing length, and by symbol within a length.
void MakeCanonicalCodes(const uint8_t* lengths, unsigned count, uint16_t* codes) {
  unsigned perLength[kLH5MaxCodeLength + 1] = {};
  for (unsigned s = 0; s < count; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  uint32_t next[kLH5MaxCodeLength + 2] = {};
  for (unsigned L = 1; L <= kLH5MaxCodeLength; ++L) next[L + 1] = (next[L] + perLength[L]) << 1;
  for (unsigned s = 0; s < count; ++s)
    if (lengths[s] != 0) codes[s] = static_cast<uint16_t>(next[lengths[s]]++);
}

unsigned PositionSymbol(unsigned distanceMinus1) {
  return static_cast<unsigned>(std::bit_width(distanceMinus1));
}

struct TToken {
  uint16_t symbol;          // 0..255 literal, 256..509 match length - 3 + 256
  uint16_t distanceMinus1;  // matches only
};

class TLH5Encoder {
 public:
  TLH5Encoder(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
      : data_(data), size_(static_cast<uint32_t>(size)), bits_(out) {
    head_ = std::make_unique<uint32_t[]>(size_t{1} << kHashBits);
    std::fill(head_.get(), head_.get() + (size_t{1} << kHashBits), kNoPosition);
    prev_ = std::make_unique<uint32_t[]>(kLH5WindowSize);
    tokens_.reserve(kBlockSymbols);
  }

  void Run();

 private:
  uint32_t Hash(uint32_t pos) const {
    const uint32_t v =
        (uint32_t{data_[pos]} << 16) | (uint32_t{data_[pos + 1]} << 8) | uint32_t{data_[pos + 2]};
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  void Insert(uint32_t pos) {
    if (pos + kLH5MinMatch > size_) return;
    const uint32_t h = Hash(pos);
    prev_[pos & (kLH5WindowSize - 1)] = head_[h];
    head_[h] = pos;
  }
  unsigned MatchLength(uint32_t a, uint32_t b, unsigned limit) const;
  // Longest match at pos of more than minLength bytes; returns its length (0 if none).
  unsigned FindMatch(uint32_t pos, unsigned minLength, unsigned& distance) const;

  void EmitLiteral(uint8_t b) {
    tokens_.push_back({b, 0});
    if (tokens_.size() == kBlockSymbols) WriteBlock();
  }
  void EmitMatch(unsigned length, unsigned distance) {
    tokens_.push_back({static_cast<uint16_t>(kFirstLengthSymbol + length - kLH5MinMatch),
                       static_cast<uint16_t>(distance - 1)});
    if (tokens_.size() == kBlockSymbols) WriteBlock();
  }

  void WriteBlock();
  void WriteShortLengths(const uint8_t* lengths, unsigned count, unsigned countBits,
                         int zeroRunAfter);

  const uint8_t* data_;
  uint32_t size_;
  TBitWriter bits_;
  std::unique_ptr<uint32_t[]> head_;
  std::unique_ptr<uint32_t[]> prev_;
  std::vector<TToken> tokens_;
};

unsigned TLH5Encoder::MatchLength(uint32_t a, uint32_t b, unsigned limit) const {
  unsigned n = 0;
  while (n + 8 <= limit) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, data_ + a + n, 8);
    std::memcpy(&y, data_ + b + n, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little)
        return n + static_cast<unsigned>(std::countr_zero(x ^ y)) / 8;
      else
        return n + static_cast<unsigned>(std::countl_zero(x ^ y)) / 8;
    }
    n += 8;
  }
  while (n < limit && data_[a + n] == data_[b + n]) ++n;
  return n;
}

unsigned TLH5Encoder::FindMatch(uint32_t pos, unsigned minLength, unsigned& distance) const {
  if (pos + kLH5MinMatch > size_) return 0;
  const unsigned limit = std::min<uint32_t>(kLH5MaxMatch, size_ - pos);
  if (minLength >= limit) return 0;
  const uint32_t oldest = pos > kLH5WindowSize ? pos - kLH5WindowSize : 0;
  unsigned best = minLength;
  unsigned chain = minLength >= kGoodLength ? kMaxChain / 4 : kMaxChain;
  unsigned found = 0;
  uint32_t candidate = head_[Hash(pos)];
  while (candidate != kNoPosition && candidate >= oldest && candidate < pos && chain-- > 0) {
    // Cheap rejection: a longer match must agree at the current best length.
    if (data_[candidate + best] == data_[pos + best]) {
      const unsigned length = MatchLength(candidate, pos, limit);
      if (length > best) {
        best = length;
        found = length;
        distance = pos - candidate;
        if (length >= limit) break;
      }
    }
    const uint32_t next = prev_[candidate & (kLH5WindowSize - 1)];
    if (next >= candidate) break;  // stale link from a slot already reused
    candidate = next;
  }
  if (found == kLH5MinMatch && distance > kTooFar) return 0;
  return found;
}

void TLH5Encoder::Run() {
  uint32_t pos = 0;
  unsigned pendingLength = 0;  // match found at pos - 1, waiting for the look at pos
  unsigned pendingDistance = 0;
  bool pendingLiteral = false;  // data_[pos - 1] not yet emitted
  while (pos < size_) {
    unsigned distance = 0;
    unsigned length = 0;
    if (pendingLength < kMaxLazy) {
      length = FindMatch(pos, std::max(pendingLength, kLH5MinMatch - 1u), distance);
    }
    Insert(pos);
    if (pendingLength >= kLH5MinMatch && length <= pendingLength) {
      // The match at pos - 1 stands; its bytes from pos + 1 on still enter the hash chains.
      EmitMatch(pendingLength, pendingDistance);
      const uint32_t end = pos - 1 + pendingLength;
      for (uint32_t p = pos + 1; p < end; ++p) Insert(p);
      pos = end;
      pendingLength = 0;
      pendingLiteral = false;
      continue;
    }
    if (pendingLiteral) EmitLiteral(data_[pos - 1]);
    pendingLiteral = true;
    pendingLength = length;
    pendingDistance = distance;
    ++pos;
  }
  if (pendingLiteral) EmitLiteral(data_[pos - 1]);
  if (!tokens_.empty()) WriteBlock();
  bits_.Flush();
}

void TLH5Encoder::WriteShortLengths(const uint8_t* lengths, unsigned count, unsigned countBits,
                                    int zeroRunAfter) {
  unsigned n = count;
  while (n > 0 && lengths[n - 1] == 0) --n;
  bits_.Put(n, countBits);
  unsigned i = 0;
  while (i < n) {
    const unsigned L = lengths[i++];
    if (L < 7)
      bits_.Put(L, 3);
    else
      bits_.Put((1u << (L - 3)) - 2, L - 3);  // 111, L - 7 ones, 0
    if (static_cast<int>(i) == zeroRunAfter) {
      unsigned z = 0;
      while (z < 3 && i + z < n && lengths[i + z] == 0) ++z;
      bits_.Put(z, 2);
      i += z;
    }
  }
}

void TLH5Encoder::WriteBlock() {
  uint32_t charFreq[kLH5CharSymbols] = {};
  uint32_t positionFreq[kLH5PositionSymbols] = {};
  for (const TToken& t : tokens_) {
    ++charFreq[t.symbol];
    if (t.symbol >= kFirstLengthSymbol) ++positionFreq[PositionSymbol(t.distanceMinus1)];
  }
  uint8_t charLengths[kLH5CharSymbols] = {};
  uint16_t charCodes[kLH5CharSymbols] = {};
  uint8_t positionLengths[kLH5PositionSymbols] = {};
  uint16_t positionCodes[kLH5PositionSymbols] = {};

  bits_.Put(static_cast<uint32_t>(tokens_.size()), 16);

  const auto charsUsed =
      std::count_if(charFreq, charFreq + kLH5CharSymbols, [](uint32_t f) { return f != 0; });
  if (charsUsed == 1) {
    // One symbol: an empty pre-tree and a one-symbol character code, so it costs no bits.
    const auto only = static_cast<uint32_t>(
        std::find_if(charFreq, charFreq + kLH5CharSymbols, [](uint32_t f) { return f != 0; }) -
        charFreq);
    bits_.Put(0, kLH5PreTreeCountBits);
    bits_.Put(0, kLH5PreTreeCountBits);
    bits_.Put(0, kLH5CharCountBits);
    bits_.Put(only, kLH5CharCountBits);
  } else {
    MakeLH5CodeLengths(charFreq, kLH5CharSymbols, kLH5MaxCodeLength, charLengths);
    MakeCanonicalCodes(charLengths, kLH5CharSymbols, charCodes);
    unsigned n = kLH5CharSymbols;
    while (n > 0 && charLengths[n - 1] == 0) --n;

    // The character lengths as pre-tree symbols: 0 one zero, 1 + 4 bits 3..18 zeros, 2 + 9 bits
    // 20..531 zeros, 3..18 the lengths 1..16.
    struct TPreSymbol {
      uint8_t symbol;
      uint8_t extraBits;
      uint16_t extra;
    };
    std::vector<TPreSymbol> preSymbols;
    uint32_t preFreq[kLH5PreTreeSymbols] = {};
    auto push = [&](unsigned symbol, unsigned extraBits, unsigned extra) {
      preSymbols.push_back({static_cast<uint8_t>(symbol), static_cast<uint8_t>(extraBits),
                            static_cast<uint16_t>(extra)});
      ++preFreq[symbol];
    };
    for (unsigned i = 0; i < n;) {
      if (charLengths[i] != 0) {
        push(charLengths[i] + 2u, 0, 0);
        ++i;
        continue;
      }
      unsigned run = 0;
      while (i + run < n && charLengths[i + run] == 0) ++run;
      i += run;
      if (run <= 2) {
        for (; run > 0; --run) push(0, 0, 0);
      } else if (run <= 18) {
        push(1, 4, run - 3);
      } else if (run == 19) {
        push(0, 0, 0);
        push(1, 4, 15);
      } else {
        push(2, 9, run - 20);
      }
    }
    uint8_t preLengths[kLH5PreTreeSymbols] = {};
    uint16_t preCodes[kLH5PreTreeSymbols] = {};
    const auto preUsed =
        std::count_if(preFreq, preFreq + kLH5PreTreeSymbols, [](uint32_t f) { return f != 0; });
    if (preUsed == 1) {
      bits_.Put(0, kLH5PreTreeCountBits);
      bits_.Put(preSymbols.front().symbol, kLH5PreTreeCountBits);
    } else {
      MakeLH5CodeLengths(preFreq, kLH5PreTreeSymbols, kLH5MaxCodeLength, preLengths);
      MakeCanonicalCodes(preLengths, kLH5PreTreeSymbols, preCodes);
      WriteShortLengths(preLengths, kLH5PreTreeSymbols, kLH5PreTreeCountBits,
                        kLH5PreTreeZeroRunAfter);
    }
    bits_.Put(n, kLH5CharCountBits);
    for (const TPreSymbol& p : preSymbols) {
      bits_.Put(preCodes[p.symbol], preLengths[p.symbol]);
      bits_.Put(p.extra, p.extraBits);
    }
  }

  const auto positionsUsed = std::count_if(positionFreq, positionFreq + kLH5PositionSymbols,
                                           [](uint32_t f) { return f != 0; });
  if (positionsUsed <= 1) {
    const auto only =
        static_cast<uint32_t>(std::find_if(positionFreq, positionFreq + kLH5PositionSymbols,
                                           [](uint32_t f) { return f != 0; }) -
                              positionFreq);
    bits_.Put(0, kLH5PositionCountBits);
    bits_.Put(positionsUsed == 0 ? 0 : only, kLH5PositionCountBits);
  } else {
    MakeLH5CodeLengths(positionFreq, kLH5PositionSymbols, kLH5MaxCodeLength, positionLengths);
    MakeCanonicalCodes(positionLengths, kLH5PositionSymbols, positionCodes);
    WriteShortLengths(positionLengths, kLH5PositionSymbols, kLH5PositionCountBits, -1);
  }

  for (const TToken& t : tokens_) {
    bits_.Put(charCodes[t.symbol], charLengths[t.symbol]);
    if (t.symbol < kFirstLengthSymbol) continue;
    const unsigned p = PositionSymbol(t.distanceMinus1);
    bits_.Put(positionCodes[p], positionLengths[p]);
    if (p > 1) bits_.Put(t.distanceMinus1 - (1u << (p - 1)), p - 1);
  }
  tokens_.clear();
}

}  // namespace

void MakeLH5CodeLengths(const uint32_t* freq, unsigned count, unsigned maxLength,
                        uint8_t* lengths) {
  std::fill(lengths, lengths + count, uint8_t{0});
  std::vector<unsigned> order;  // used symbols by increasing frequency, then symbol
  for (unsigned s = 0; s < count; ++s)
    if (freq[s] != 0) order.push_back(s);
  const auto m = static_cast<unsigned>(order.size());
  if (m == 0) return;
  if (m == 1) {
    lengths[order[0]] = 1;
    return;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](unsigned a, unsigned b) { return freq[a] < freq[b]; });

  // Huffman tree by the two-queue method: leaves 0..m-1 in order, inner nodes from m up.
  std::vector<uint64_t> weight(2 * m - 1);
  std::vector<unsigned> parent(2 * m - 1);
  for (unsigned i = 0; i < m; ++i) weight[i] = freq[order[i]];
  unsigned leaf = 0;
  unsigned inner = m;
  auto pick = [&](unsigned built) {
    if (leaf < m && (inner >= built || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  for (unsigned built = m; built < 2 * m - 1; ++built) {
    const unsigned a = pick(built);
    const unsigned b = pick(built);
    weight[built] = weight[a] + weight[b];
    parent[a] = parent[b] = built;
  }
  std::vector<unsigned> depth(2 * m - 1, 0);
  for (unsigned i = 2 * m - 2; i-- > 0;) depth[i] = depth[parent[i]] + 1;

  // Count leaves per length, folding the over-long ones into maxLength, then restore the Kraft
  // sum: each step moves one leaf off the deepest level and splits a shallower one.
  std::vector<unsigned> perLength(std::max(maxLength, 1u) + 1, 0);
  for (unsigned i = 0; i < m; ++i) ++perLength[std::min(depth[i], maxLength)];
  uint64_t kraft = 0;
  for (unsigned L = 1; L <= maxLength; ++L) kraft += uint64_t{perLength[L]} << (maxLength - L);
  while (kraft > (uint64_t{1} << maxLength)) {
    --perLength[maxLength];
    for (unsigned L = maxLength - 1; L > 0; --L) {
      if (perLength[L] != 0) {
        --perLength[L];
        perLength[L + 1] += 2;
        break;
      }
    }
    --kraft;
  }
  // The rarest symbols get the longest codes.
  unsigned next = 0;
  for (unsigned L = maxLength; L > 0; --L)
    for (unsigned k = 0; k < perLength[L]; ++k) lengths[order[next++]] = static_cast<uint8_t>(L);
}

void EncodeLH5(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  if (size == 0) return;
  TLH5Encoder encoder(data, size, out);
  encoder.Run();
}

}  // namespace presetup
