// The encoder works on segments of the input, one block each. For every position of a segment
// it collects match candidates (the nearest distance for each longer length), then chooses the
// parse with a shortest-path search over the segment that prices every literal, length and
// distance in bits under the codes of the previous segment (of a greedy parse, for the first).
// The block is then coded with canonical Huffman codes limited to 16 bits.
#include "compress/lh5/lh5_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "compress/common/bit_writer.h"
#include "compress/common/checks.h"
#include "compress/common/encode_stream.h"
#include "compress/common/exceptions.h"
#include "compress/common/huffman.h"
#include "compress/common/match_finder.h"
#include "compress/lh5/lh5_format.h"

namespace presetup {

namespace {

// Input bytes parsed by one worker at a time. Pieces are cut the same way for any number of
// workers, so the output does not depend on it.
constexpr uint32_t kPieceBytes = 1 << 20;
// Pieces parsed side by side at most, whatever number of threads is asked for.
constexpr unsigned kMaxWorkers = 8;

// Input bytes per block. At most 65535, so that even all literals fit the 16-bit symbol count.
constexpr uint32_t kSegmentBytes = 65535;
static_assert(kSegmentBytes <= 0xFFFF, "a block of literals only still fits its 16-bit count");
// The most symbols one block takes: what its 16-bit count can state.
constexpr size_t kMaxBlockSymbols = 0xFFFF;
static_assert(kLH5MaxMatch <= 0xFFFF && kLH5WindowSize <= 0xFFFF,
              "lengths and distances fit the 16-bit candidate and token fields");
static_assert(kLH5MaxCodeLength <= TBitWriter::kMaxPut, "every code fits one Put");

// Candidates examined per position.
constexpr unsigned kMaxChain = 32;
// A match this long is taken as it stands: positions inside it are not searched and the parse
// does not try its shorter lengths. Long matches gain little from the search, and repetitive
// data would otherwise cost a full search at every byte.
constexpr unsigned kTakeLength = 32;
// The price of a symbol that the previous parse did not use, in bits.
constexpr uint32_t kUnusedSymbolBits = 14;

constexpr uint16_t kFirstLengthSymbol = 256;

struct TToken {
  uint16_t symbol;          // 0..255 literal, 256..509 match length - 3 + 256
  uint16_t distanceMinus1;  // matches only
};

// How often each character/length symbol and each position symbol occurs in some tokens.
struct TFrequencies {
  uint32_t chars[kLH5CharSymbols] = {};
  uint32_t positions[kLH5PositionSymbols] = {};

  explicit TFrequencies(const std::vector<TToken>& tokens) {
    for (const TToken& t : tokens) {
      ++chars[t.symbol];
      if (t.symbol >= kFirstLengthSymbol) ++positions[LH5PositionSymbol(t.distanceMinus1)];
    }
  }
};

// A match candidate: the nearest distance at which this length (and all shorter ones down to the
// previous candidate's length + 1) can be had.
struct TCandidate {
  uint16_t length;
  uint16_t distance;
};

// The tokens of one segment [start, end) of the input: one block.
struct TSegmentTokens {
  uint32_t start;
  uint32_t end;
  std::vector<TToken> tokens;
};

// Prices in bits of every symbol under a block's codes.
struct TPrices {
  uint32_t symbol[kLH5CharSymbols];
  uint32_t position[kLH5PositionSymbols];  // including the extra bits
};

// Finds the matches of one piece of the input and parses it, segment by segment, into tokens.
// Positions count from the start of the whole input; the parser sees only the bytes from one
// window before its piece to a few after it, which bytes holds from position bytesStart on.
class TPieceParser {
 public:
  TPieceParser(const uint8_t* bytes, uint32_t bytesStart, uint32_t size)
      : bytes_(bytes), bytesStart_(bytesStart), size_(size) {
    tokens_.reserve(kSegmentBytes);
  }

  // Appends the tokens of each segment of [start, end) to blocks. Matches may reach back before
  // start, never before the start of the data.
  void Run(uint32_t start, uint32_t end, std::vector<TSegmentTokens>& blocks);

 private:
  // The nearest earlier position of the same 3 bytes comes from one table; longer matches come
  // from chains over 4-byte prefixes, which hold far fewer useless candidates than 3-byte ones.
  void Insert(uint32_t pos) {
    if (pos + kLH5MinMatch > size_) return;
    nearest_.Replace(At(pos), pos);
    if (pos + 4 > size_) return;
    chains_.Insert(At(pos), pos);
  }
  const uint8_t* At(uint32_t pos) const { return bytes_ + (pos - bytesStart_); }
  unsigned MatchLength(uint32_t a, uint32_t b, unsigned limit) const {
    return CommonLength(At(a), At(b), limit);
  }
  // Appends the candidates at pos for matches that end by end; returns the longest length.
  unsigned FindCandidates(uint32_t pos, uint32_t end);

  void FindSegmentCandidates(uint32_t start, uint32_t end);
  void ParseGreedy(uint32_t start, uint32_t end);
  void ParseShortest(uint32_t start, uint32_t end, const TPrices& prices);
  void PricesFromTokens(TPrices& prices) const;

  const uint8_t* bytes_;
  uint32_t bytesStart_;
  uint32_t size_;
  THashHeads<3> nearest_;
  THashChains<kLH5WindowSize, 4> chains_;
  // Per position of the segment: its candidates are candidates_[first_[i] .. first_[i + 1]).
  std::vector<uint32_t> first_;
  std::vector<TCandidate> candidates_;
  // Shortest-path search: the cheapest price to reach each position and the step that got there.
  std::vector<uint32_t> price_;
  std::vector<TCandidate> step_;  // length 1: a literal
  std::vector<TCandidate> path_;
  std::vector<TToken> tokens_;
};

unsigned TPieceParser::FindCandidates(uint32_t pos, uint32_t end) {
  if (pos + kLH5MinMatch > end) return 0;
  const unsigned limit = std::min<uint32_t>(kLH5MaxMatch, end - pos);
  // Matches reach back at most a window, and never before the start of the data.
  const uint32_t oldest = pos > kLH5WindowSize ? pos - kLH5WindowSize : 0;
  unsigned best = kLH5MinMatch - 1;
  const uint32_t nearest = nearest_.Newest(At(pos));
  if (nearest != kNoPosition && nearest >= oldest && nearest < pos) {
    const unsigned length = MatchLength(nearest, pos, limit);
    if (length >= kLH5MinMatch) {
      best = length;
      candidates_.push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(pos - nearest)});
    }
  }
  if (pos + 4 > end || best >= limit || best >= kTakeLength) return best >= kLH5MinMatch ? best : 0;
  const uint8_t* const here = At(pos);
  unsigned chain = kMaxChain;
  for (uint32_t candidate = chains_.First(here, pos); candidate != kNoPosition && chain-- > 0;
       candidate = chains_.Next(candidate, pos)) {
    // Cheap rejection: a longer match must agree at the current best length.
    if (At(candidate)[best] == here[best]) {
      const unsigned length = MatchLength(candidate, pos, limit);
      if (length > best) {
        best = length;
        candidates_.push_back(
            {static_cast<uint16_t>(length), static_cast<uint16_t>(pos - candidate)});
        if (length >= limit || length >= kTakeLength) break;
      }
    }
  }
  return best >= kLH5MinMatch ? best : 0;
}

void TPieceParser::FindSegmentCandidates(uint32_t start, uint32_t end) {
  first_.assign(end - start + 1, 0);
  candidates_.clear();
  uint32_t skipUntil = start;
  for (uint32_t pos = start; pos < end; ++pos) {
    first_[pos - start] = static_cast<uint32_t>(candidates_.size());
    if (pos >= skipUntil) {
      const unsigned longest = FindCandidates(pos, end);
      if (longest >= kTakeLength) {
        // Keep only the long match; the positions it covers get no candidates.
        const TCandidate taken = candidates_.back();
        candidates_.resize(first_[pos - start]);
        candidates_.push_back(taken);
        skipUntil = pos + longest;
      }
    }
    Insert(pos);
  }
  first_[end - start] = static_cast<uint32_t>(candidates_.size());
}

void TPieceParser::ParseGreedy(uint32_t start, uint32_t end) {
  tokens_.clear();
  for (uint32_t pos = start; pos < end;) {
    const uint32_t i = pos - start;
    if (first_[i] == first_[i + 1]) {
      tokens_.push_back({*At(pos), 0});
      ++pos;
      continue;
    }
    const TCandidate c = candidates_[first_[i + 1] - 1];
    tokens_.push_back({static_cast<uint16_t>(kFirstLengthSymbol + c.length - kLH5MinMatch),
                       static_cast<uint16_t>(c.distance - 1)});
    pos += c.length;
  }
}

void TPieceParser::ParseShortest(uint32_t start, uint32_t end, const TPrices& prices) {
  const uint32_t n = end - start;
  price_.assign(n + 1, UINT32_MAX);
  step_.resize(n + 1);
  price_[0] = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t here = price_[i];
    const uint32_t literal = here + prices.symbol[*At(start + i)];
    if (literal < price_[i + 1]) {
      price_[i + 1] = literal;
      step_[i + 1] = {1, 0};
    }
    unsigned length = kLH5MinMatch;
    for (uint32_t k = first_[i]; k < first_[i + 1]; ++k) {
      const TCandidate c = candidates_[k];
      const uint32_t distancePrice = prices.position[LH5PositionSymbol(c.distance - 1u)];
      // A taken long match is tried at its full length only.
      if (c.length >= kTakeLength) length = c.length;
      for (; length <= c.length; ++length) {
        const uint32_t total =
            here + distancePrice + prices.symbol[kFirstLengthSymbol + length - kLH5MinMatch];
        if (total < price_[i + length]) {
          price_[i + length] = total;
          step_[i + length] = {static_cast<uint16_t>(length), c.distance};
        }
      }
    }
  }
  // Walk back from the end, then emit in order.
  path_.clear();
  for (uint32_t j = n; j > 0; j -= step_[j].length) path_.push_back(step_[j]);
  tokens_.clear();
  uint32_t pos = start;
  for (auto s = path_.rbegin(); s != path_.rend(); ++s) {
    if (s->length == 1) {
      tokens_.push_back({*At(pos), 0});
    } else {
      tokens_.push_back({static_cast<uint16_t>(kFirstLengthSymbol + s->length - kLH5MinMatch),
                         static_cast<uint16_t>(s->distance - 1)});
    }
    pos += s->length;
  }
}

void TPieceParser::PricesFromTokens(TPrices& prices) const {
  const TFrequencies freq(tokens_);
  uint8_t charLengths[kLH5CharSymbols];
  uint8_t positionLengths[kLH5PositionSymbols];
  MakeCodeLengths(freq.chars, kLH5CharSymbols, kLH5MaxCodeLength, charLengths);
  MakeCodeLengths(freq.positions, kLH5PositionSymbols, kLH5MaxCodeLength, positionLengths);
  for (unsigned s = 0; s < kLH5CharSymbols; ++s)
    prices.symbol[s] = charLengths[s] != 0 ? charLengths[s] : kUnusedSymbolBits;
  for (unsigned p = 0; p < kLH5PositionSymbols; ++p)
    prices.position[p] = (positionLengths[p] != 0 ? positionLengths[p] : kUnusedSymbolBits / 2) +
                         LH5PositionExtraBits(p);
}

void TPieceParser::Run(uint32_t start, uint32_t end, std::vector<TSegmentTokens>& blocks) {
  for (uint32_t pos = start > kLH5WindowSize ? start - kLH5WindowSize : 0; pos < start; ++pos)
    Insert(pos);
  TPrices prices;
  for (uint32_t segment = start; segment < end;) {
    const uint32_t segmentEnd = segment + std::min(kSegmentBytes, end - segment);
    FindSegmentCandidates(segment, segmentEnd);
    if (segment == start) {
      ParseGreedy(segment, segmentEnd);
      PricesFromTokens(prices);
    }
    ParseShortest(segment, segmentEnd, prices);
    // The next segment is priced with the codes that this one earned.
    PricesFromTokens(prices);
    blocks.push_back({segment, segmentEnd, tokens_});
    segment = segmentEnd;
  }
}

// A character length as pre-tree symbols: 0 one zero, 1 + 4 bits 3..18 zeros, 2 + 9 bits
// 20..531 zeros, 3..18 the lengths 1..16.
struct TPreSymbol {
  uint8_t symbol;
  uint8_t extraBits;
  uint16_t extra;
};

// The number of symbols of freq[0..count) that occur, and the first of them.
struct TUsed {
  unsigned count = 0;
  unsigned first = 0;
};
TUsed UsedSymbols(const uint32_t* freq, unsigned count) {
  TUsed used;
  for (unsigned s = count; s-- > 0;) {
    if (freq[s] == 0) continue;
    ++used.count;
    used.first = s;
  }
  return used;
}

// How a block is written: the lengths of its three codes, or the identity on bytes for its
// character code (a decoder copies such a block instead of decoding it). A code of one symbol is
// sent in a form that costs no bits per symbol: its lengths stay 0.
struct TBlockCodes {
  bool identity = false;
  TUsed chars;
  TUsed positions;
  uint8_t charLengths[kLH5CharSymbols] = {};
  uint8_t positionLengths[kLH5PositionSymbols] = {};
  // Character lengths sent: up to the last that is not 0.
  unsigned charLengthsSent = 0;
  // The character lengths as pre-tree symbols, and the pre-tree's own code.
  std::vector<TPreSymbol> preSymbols;
  TUsed pre;
  uint8_t preLengths[kLH5PreTreeSymbols] = {};
};

// Chooses the block's codes for tokens of these frequencies, which stand for count bytes of the
// input: Huffman codes of the tokens, or the identity where the tokens' symbols and extra bits
// take at least eight bits a byte (the heads differ by a few dozen bits, in the identity's
// favour).
void ChooseCodes(const TFrequencies& freq, uint32_t count, TBlockCodes& codes) {
  codes.chars = UsedSymbols(freq.chars, kLH5CharSymbols);
  codes.positions = UsedSymbols(freq.positions, kLH5PositionSymbols);
  if (codes.chars.count > 1)
    MakeCodeLengths(freq.chars, kLH5CharSymbols, kLH5MaxCodeLength, codes.charLengths);
  if (codes.positions.count > 1)
    MakeCodeLengths(freq.positions, kLH5PositionSymbols, kLH5MaxCodeLength, codes.positionLengths);
  uint64_t parsedBits = 0;
  for (unsigned s = 0; s < kLH5CharSymbols; ++s)
    parsedBits += uint64_t{freq.chars[s]} * codes.charLengths[s];
  for (unsigned p = 0; p < kLH5PositionSymbols; ++p)
    parsedBits +=
        uint64_t{freq.positions[p]} * (codes.positionLengths[p] + LH5PositionExtraBits(p));
  codes.identity = codes.chars.count > 1 && count <= kSegmentBytes && parsedBits >= 8ull * count;
  if (codes.identity) {
    std::fill(codes.charLengths, codes.charLengths + 256, uint8_t{8});
    std::fill(codes.charLengths + 256, codes.charLengths + kLH5CharSymbols, uint8_t{0});
    std::fill(codes.positionLengths, codes.positionLengths + kLH5PositionSymbols, uint8_t{0});
  }
  if (codes.chars.count <= 1) return;

  unsigned n = kLH5CharSymbols;
  while (n > 0 && codes.charLengths[n - 1] == 0) --n;
  codes.charLengthsSent = n;
  uint32_t preFreq[kLH5PreTreeSymbols] = {};
  const auto push = [&](unsigned symbol, unsigned extraBits, unsigned extra) {
    codes.preSymbols.push_back({static_cast<uint8_t>(symbol), static_cast<uint8_t>(extraBits),
                                static_cast<uint16_t>(extra)});
    ++preFreq[symbol];
  };
  for (unsigned i = 0; i < n;) {
    if (codes.charLengths[i] != 0) {
      push(codes.charLengths[i] + 2u, 0, 0);
      ++i;
      continue;
    }
    unsigned run = 0;
    while (i + run < n && codes.charLengths[i + run] == 0) ++run;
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
  codes.pre = UsedSymbols(preFreq, kLH5PreTreeSymbols);
  if (codes.pre.count > 1)
    MakeCodeLengths(preFreq, kLH5PreTreeSymbols, kLH5MaxCodeLength, codes.preLengths);
}

// The bits of a code's lengths as WriteShortLengths sends them.
uint64_t ShortLengthsBits(const uint8_t* lengths, unsigned count, unsigned countBits,
                          int zeroRunAfter) {
  unsigned n = count;
  while (n > 0 && lengths[n - 1] == 0) --n;
  uint64_t bits = countBits;
  unsigned i = 0;
  while (i < n) {
    const unsigned L = lengths[i++];
    bits += L < 7 ? 3 : L - 3;
    if (static_cast<int>(i) == zeroRunAfter) {
      unsigned z = 0;
      while (z < 3 && i + z < n && lengths[i + z] == 0) ++z;
      bits += 2;
      i += z;
    }
  }
  return bits;
}

// The bits of a block head: the symbol count and the three codes.
uint64_t HeadBits(const TBlockCodes& codes) {
  uint64_t bits = 16;
  if (codes.chars.count <= 1) {
    bits += 2 * kLH5PreTreeCountBits + 2 * kLH5CharCountBits;
  } else {
    bits += codes.pre.count <= 1 ? 2 * kLH5PreTreeCountBits
                                 : ShortLengthsBits(codes.preLengths, kLH5PreTreeSymbols,
                                                    kLH5PreTreeCountBits, kLH5PreTreeZeroRunAfter);
    bits += kLH5CharCountBits;
    for (const TPreSymbol& p : codes.preSymbols) bits += codes.preLengths[p.symbol] + p.extraBits;
  }
  if (codes.identity || codes.positions.count <= 1)
    bits += 2 * kLH5PositionCountBits;
  else
    bits += ShortLengthsBits(codes.positionLengths, kLH5PositionSymbols, kLH5PositionCountBits, -1);
  return bits;
}

// The bits of a block's symbols and extra bits: count bytes of eight bits for an identity block.
uint64_t BodyBits(const TBlockCodes& codes, const TFrequencies& freq, uint32_t count) {
  if (codes.identity) return 8ull * count;
  uint64_t bits = 0;
  for (unsigned s = 0; s < kLH5CharSymbols; ++s)
    bits += uint64_t{freq.chars[s]} * codes.charLengths[s];
  for (unsigned p = 0; p < kLH5PositionSymbols; ++p)
    bits += uint64_t{freq.positions[p]} * (codes.positionLengths[p] + LH5PositionExtraBits(p));
  return bits;
}

// The bits a block of these tokens (standing for count bytes) takes, head included.
uint64_t BlockBits(const std::vector<TToken>& tokens, uint32_t count) {
  const TFrequencies freq(tokens);
  TBlockCodes codes;
  ChooseCodes(freq, count, codes);
  return HeadBits(codes) + BodyBits(codes, freq, count);
}

// Codes blocks of tokens.
class TBlockWriter {
 public:
  explicit TBlockWriter(std::vector<uint8_t>& out) : bits_(out) {}

  // Codes the tokens of a segment, or its bytes (count of them at raw) as literals of eight bits
  // each when that is no longer (see ChooseCodes).
  void WriteBlock(const std::vector<TToken>& tokens, const uint8_t* raw, uint32_t count);
  void Flush() { bits_.Flush(); }

 private:
  void WriteShortLengths(const uint8_t* lengths, unsigned count, unsigned countBits,
                         int zeroRunAfter);
  // The block head: symbolCount, then the three codes.
  void WriteHead(const TBlockCodes& codes, uint32_t symbolCount);
  // The symbols and extra bits of tokens; the bytes as they stand for an identity block.
  void WriteBody(const TBlockCodes& codes, const std::vector<TToken>& tokens, const uint8_t* raw,
                 uint32_t count);

  TBitWriter bits_;
};

void TBlockWriter::WriteShortLengths(const uint8_t* lengths, unsigned count, unsigned countBits,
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

void TBlockWriter::WriteHead(const TBlockCodes& codes, uint32_t symbolCount) {
  bits_.Put(symbolCount, 16);
  if (codes.chars.count <= 1) {
    // One symbol: an empty pre-tree and a one-symbol character code, so it costs no bits.
    bits_.Put(0, kLH5PreTreeCountBits);
    bits_.Put(0, kLH5PreTreeCountBits);
    bits_.Put(0, kLH5CharCountBits);
    bits_.Put(codes.chars.first, kLH5CharCountBits);
  } else {
    uint16_t preCodes[kLH5PreTreeSymbols] = {};
    if (codes.pre.count <= 1) {
      bits_.Put(0, kLH5PreTreeCountBits);
      bits_.Put(codes.pre.first, kLH5PreTreeCountBits);
    } else {
      MakeCanonicalCodes(codes.preLengths, kLH5PreTreeSymbols, preCodes);
      WriteShortLengths(codes.preLengths, kLH5PreTreeSymbols, kLH5PreTreeCountBits,
                        kLH5PreTreeZeroRunAfter);
    }
    bits_.Put(codes.charLengthsSent, kLH5CharCountBits);
    for (const TPreSymbol& p : codes.preSymbols) {
      bits_.Put(preCodes[p.symbol], codes.preLengths[p.symbol]);
      bits_.Put(p.extra, p.extraBits);
    }
  }
  if (codes.identity || codes.positions.count <= 1) {
    bits_.Put(0, kLH5PositionCountBits);
    bits_.Put(codes.identity ? 0 : codes.positions.first, kLH5PositionCountBits);
  } else {
    WriteShortLengths(codes.positionLengths, kLH5PositionSymbols, kLH5PositionCountBits, -1);
  }
}

void TBlockWriter::WriteBody(const TBlockCodes& codes, const std::vector<TToken>& tokens,
                             const uint8_t* raw, uint32_t count) {
  if (codes.identity) {
    // The canonical code of each byte is the byte itself.
    for (uint32_t i = 0; i < count; ++i) bits_.Put(raw[i], 8);
    return;
  }
  uint16_t charCodes[kLH5CharSymbols] = {};
  uint16_t positionCodes[kLH5PositionSymbols] = {};
  if (codes.chars.count > 1) MakeCanonicalCodes(codes.charLengths, kLH5CharSymbols, charCodes);
  if (codes.positions.count > 1)
    MakeCanonicalCodes(codes.positionLengths, kLH5PositionSymbols, positionCodes);
  for (const TToken& t : tokens) {
    bits_.Put(charCodes[t.symbol], codes.charLengths[t.symbol]);
    if (t.symbol < kFirstLengthSymbol) continue;
    const unsigned p = LH5PositionSymbol(t.distanceMinus1);
    bits_.Put(positionCodes[p], codes.positionLengths[p]);
    const unsigned extra = LH5PositionExtraBits(p);
    if (extra != 0) bits_.Put(t.distanceMinus1 - LH5PositionBase(p), extra);
  }
}

void TBlockWriter::WriteBlock(const std::vector<TToken>& tokens, const uint8_t* raw,
                              uint32_t count) {
  const TFrequencies freq(tokens);
  TBlockCodes codes;
  ChooseCodes(freq, count, codes);
  [[maybe_unused]] const uint64_t start = bits_.BitsWritten();
  WriteHead(codes, codes.identity ? count : static_cast<uint32_t>(tokens.size()));
  WriteBody(codes, tokens, raw, count);
  // The joins of EncodeLH5 are decided on the counted bits: they must be the written ones.
  PRESETUP_ASSERT(bits_.BitsWritten() - start == HeadBits(codes) + BodyBits(codes, freq, count));
}

}  // namespace

void EncodeLH5(TEncodeStreams& streams, unsigned threads) {
  if (streams.Size == 0) return;
  // Positions are 32-bit, with one value kept free to mark an empty chain.
  if (streams.Size >= kNoPosition) throw EUnableToCompress();
  const auto total = static_cast<uint32_t>(streams.Size);
  // Pieces are parsed independently (each with its own match finder, primed with the window
  // before it), so several can be parsed at once; the blocks are then coded in order. Each
  // worker holds its piece and that piece's tokens, so their number is bounded to bound memory.
  if (threads == 0) threads = std::max(std::thread::hardware_concurrency(), 1u);
  const auto workers = static_cast<unsigned>(std::min<uint64_t>(
      std::min(threads, kMaxWorkers), (uint64_t{total} + kPieceBytes - 1) / kPieceBytes));
  // The input of one round of pieces: the window before the first, the pieces, and the few
  // bytes after the last that the hashes of its final positions read.
  constexpr uint32_t kAfter = 3;
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(
      uint64_t{kLH5WindowSize} + uint64_t{workers} * kPieceBytes + kAfter, total)));
  uint32_t bytesStart = 0;  // the position of bytes[0]
  uint32_t bytesEnd = 0;    // bytes holds the input up to here
  TCodeOutput output(streams);
  TBlockWriter writer(output.Code());
  std::vector<std::vector<TSegmentTokens>> pieces(workers);
  for (uint32_t start = 0; start < total;) {
    const uint32_t roundEnd = start + static_cast<uint32_t>(std::min<uint64_t>(
                                          uint64_t{workers} * kPieceBytes, total - start));
    // Keep the window before the round, read on to a little past its end.
    const uint32_t keep = start > kLH5WindowSize ? start - kLH5WindowSize : 0;
    std::memmove(bytes.data(), bytes.data() + (keep - bytesStart), bytesEnd - keep);
    bytesStart = keep;
    const uint32_t wanted =
        static_cast<uint32_t>(std::min<uint64_t>(total, uint64_t{roundEnd} + kAfter));
    streams.Read(bytes.data() + (bytesEnd - bytesStart), wanted - bytesEnd);
    bytesEnd = wanted;

    std::vector<std::future<void>> running;
    uint32_t end = start;
    for (unsigned w = 0; w < workers && end < roundEnd; ++w) {
      const uint32_t pieceStart = end;
      end = pieceStart + std::min(kPieceBytes, roundEnd - pieceStart);
      pieces[w].clear();
      auto parse = [&bytes, bytesStart, total, pieceStart, pieceEnd = end, &blocks = pieces[w]] {
        TPieceParser(bytes.data(), bytesStart, total).Run(pieceStart, pieceEnd, blocks);
      };
      if (w + 1 < workers && end < roundEnd)
        running.push_back(std::async(std::launch::async, parse));
      else
        parse();
    }
    for (auto& r : running) r.get();
    // Segments go into one block while that costs no more than a block each (one head fewer
    // against codes fitted to less), up to the most symbols a block can count. Joins stay within
    // a piece, so the blocks do not depend on how many pieces a round has.
    const auto raw = [&bytes, bytesStart](uint32_t position) {
      return bytes.data() + (position - bytesStart);
    };
    for (const auto& blocks : pieces) {
      TSegmentTokens joined{0, 0, {}};
      uint64_t joinedBits = 0;
      const auto emit = [&] {
        if (joined.tokens.empty()) return;
        writer.WriteBlock(joined.tokens, raw(joined.start), joined.end - joined.start);
        output.FlushIfFull();
      };
      for (const TSegmentTokens& segment : blocks) {
        const uint64_t alone = BlockBits(segment.tokens, segment.end - segment.start);
        if (!joined.tokens.empty() &&
            joined.tokens.size() + segment.tokens.size() <= kMaxBlockSymbols) {
          std::vector<TToken> both = joined.tokens;
          both.insert(both.end(), segment.tokens.begin(), segment.tokens.end());
          const uint64_t together = BlockBits(both, segment.end - joined.start);
          if (together <= joinedBits + alone) {
            joined.tokens = std::move(both);
            joined.end = segment.end;
            joinedBits = together;
            continue;
          }
        }
        emit();
        joined = segment;
        joinedBits = alone;
      }
      emit();
    }
    for (auto& blocks : pieces) blocks.clear();
    start = end;
  }
  writer.Flush();
  output.Flush();
}

void EncodeLH5(const uint8_t* data, size_t size, std::vector<uint8_t>& out, unsigned threads) {
  EncodeInMemory(data, size, out,
                 [threads](TEncodeStreams& streams) { EncodeLH5(streams, threads); });
}

}  // namespace presetup
