// The encoders' input and output when they work through their input a part at a time: the input
// is read in order, a bounded amount at a time, and the code is handed on as it is produced, so
// an encoder's memory does not grow with the size of what it compresses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

namespace presetup {

// Input bytes an encoder reads at a time (besides the window it keeps behind them).
constexpr size_t kEncodeChunkBytes = size_t{1} << 20;
// Code collected before it is handed on.
constexpr size_t kCodeFlushBytes = size_t{1} << 16;

struct TEncodeStreams {
  // The input's length; Read is asked for exactly that many bytes in all.
  uint64_t Size = 0;
  // Fills buffer with the next count bytes of the input, or raises.
  std::function<void(uint8_t* buffer, size_t count)> Read;
  // Takes the next count bytes of code. It may raise to stop the encoder.
  std::function<void(const uint8_t* bytes, size_t count)> Write;
};

// Code collected in a vector (where the bit writers append) and handed on in pieces.
class TCodeOutput {
 public:
  explicit TCodeOutput(TEncodeStreams& streams) : streams_(streams) {
    code_.reserve(kCodeFlushBytes + 1024);
  }

  std::vector<uint8_t>& Code() { return code_; }
  // Hands the collected code on once there is enough of it.
  void FlushIfFull() {
    if (code_.size() >= kCodeFlushBytes) Flush();
  }
  void Flush() {
    if (!code_.empty()) streams_.Write(code_.data(), code_.size());
    code_.clear();
  }

 private:
  TEncodeStreams& streams_;
  std::vector<uint8_t> code_;
};

// Runs a streaming encoder over bytes in memory, appending its code to out.
template <class Encoder>
void EncodeInMemory(const uint8_t* data, size_t size, std::vector<uint8_t>& out, Encoder&& encode) {
  size_t read = 0;
  TEncodeStreams streams;
  streams.Size = size;
  streams.Read = [&](uint8_t* buffer, size_t count) {
    if (count > size - read) throw std::logic_error("an encoder read past its input");
    if (count > 0) std::memcpy(buffer, data + read, count);
    read += count;
  };
  streams.Write = [&](const uint8_t* bytes, size_t count) {
    out.insert(out.end(), bytes, bytes + count);
  };
  encode(streams);
}

}  // namespace presetup
