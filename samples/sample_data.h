// Generated sample data for tests and benchmarks: deterministic for a seed, shaped like the
// text and binary files an installer carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace presetup::testing {

// Words drawn with a skewed distribution, in lines of varying length.
inline std::vector<uint8_t> PseudoText(size_t size, uint32_t seed) {
  // There are 32 words. The geometric index below is folded onto them with modulo, so the first
  // entries come up most often.
  static const char* const words[] = {
      "the",     "of",       "and",    "to",        "in",        "setup", "file",   "is",
      "archive", "for",      "that",   "program",   "with",      "entry", "window", "as",
      "a",       "compress", "method", "directory", "installer", "temp",  "data",   "bytes",
      "it",      "be",       "on",     "not",       "checksum",  "key",   "size",   "expand"};
  std::mt19937 engine(seed);
  // rng and pick both draw from the same engine, so the output for a seed depends on the exact
  // order of these calls.
  auto rng = [&] { return static_cast<uint32_t>(engine()); };
  // With p = 0.12, index k has probability 0.12·0.88^k, and the mean index is 0.88/0.12 ≈ 7.3.
  std::geometric_distribution<size_t> pick(0.12);
  std::vector<uint8_t> out;
  size_t line = 0;
  while (out.size() < size) {
    std::string w = words[pick(engine) % std::size(words)];
    // One word in nine is capitalised; every word is lower-case ASCII, so this shift gives its
    // upper-case letter.
    if (rng() % 9 == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    if (rng() % 23 == 0) w += std::to_string(rng() % 1000);
    out.insert(out.end(), w.begin(), w.end());
    line += w.size() + 1;
    // The line length counts each word plus its separator. Past 60 to 79 characters, the line ends
    // with `.` (one time in four) or `,` and a newline.
    if (line > 60 + rng() % 20) {
      out.push_back(rng() % 4 == 0 ? '.' : ',');
      out.push_back('\n');
      line = 0;
    } else {
      out.push_back(' ');
    }
  }
  // The loop overshoots by up to one word and its punctuation; the resize trims the output to
  // exactly size, possibly mid-word.
  out.resize(size);
  return out;
}

// Little-endian records with slowly changing fields, some zero padding and a little noise.
inline std::vector<uint8_t> PseudoBinary(size_t size, uint32_t seed) {
  std::mt19937 engine(seed);
  auto rng = [&] { return static_cast<uint32_t>(engine()); };
  std::vector<uint8_t> out;
  uint32_t address = 0x401000;
  while (out.size() < size) {
    // The address grows by 0 to 60 in steps of 4. Only its low three bytes are written, and the
    // record's last byte is always 0.
    address += 4 * (rng() % 16);
    const uint8_t record[] = {0x8B,
                              0x45,
                              static_cast<uint8_t>(rng() % 8 * 4),
                              0xE8,
                              static_cast<uint8_t>(address),
                              static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(address >> 16),
                              0x00};
    out.insert(out.end(), std::begin(record), std::end(record));
    // One record in 13 is followed by a run of 0 to 39 zero bytes.
    if (rng() % 13 == 0) out.insert(out.end(), rng() % 40, 0);
    if (rng() % 7 == 0) out.push_back(static_cast<uint8_t>(rng()));
  }
  out.resize(size);
  return out;
}

// Each byte is the low 8 bits of one mt19937 output: uniform bytes that give a compressor nothing
// to use.
inline std::vector<uint8_t> Random(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

}  // namespace presetup::testing
