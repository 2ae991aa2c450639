#include "compress/archive_writer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "compress/common/frame.h"
#include "compress/methods.h"
#include "platform/exceptions.h"

namespace presetup {
namespace {

// Reads one input in order, from its file or from its Data, and sums what it read.
class TInputReader {
 public:
  TInputReader(const TArchiveInput& input, int64_t size) : input_(input), size_(size) {
    if (!input.SourcePath.empty())
      file_ =
          std::make_unique<TFileStream>(input.SourcePath, TFileMode::fmOpenRead, TPathForm::Host);
  }

  // The next count bytes; raises when the file no longer has them.
  void Read(uint8_t* buffer, size_t count) {
    if (static_cast<int64_t>(count) > size_ - read_) Changed();
    if (file_) {
      for (size_t got = 0; got < count;) {
        const int64_t n = file_->Read(buffer + got, static_cast<int64_t>(count - got));
        if (n <= 0) Changed();
        got += static_cast<size_t>(n);
      }
    } else if (count > 0) {
      std::memcpy(buffer, input_.Data.data() + read_, count);
    }
    Sum += SumBytes(buffer, count);
    read_ += static_cast<int64_t>(count);
  }
  // Raises unless the whole input was read and it has not grown since its size was taken.
  void CheckComplete() {
    if (read_ != size_ || (file_ && file_->GetSize() != size_)) Changed();
  }

  uint32_t Sum = 0;

 private:
  [[noreturn]] void Changed() const {
    throw Exception("\"" + input_.Name + "\": the file changed while it was read");
  }

  const TArchiveInput& input_;
  int64_t size_;
  int64_t read_ = 0;
  std::unique_ptr<TFileStream> file_;
};

// Raised by the code sink to stop an encoder whose code is no smaller than its input.
struct TNotSmaller {};

int64_t InputSize(const TArchiveInput& input) {
  if (input.SourcePath.empty()) return static_cast<int64_t>(input.Data.size());
  TFileStream file(input.SourcePath, TFileMode::fmOpenRead, TPathForm::Host);
  return file.GetSize();
}

// Copies an input as it stands; returns its sum.
uint32_t CopyInput(TStream& out, const TArchiveInput& input, int64_t size, size_t chunkBytes) {
  TInputReader reader(input, size);
  std::vector<uint8_t> buffer(static_cast<size_t>(
      std::min<int64_t>(size, static_cast<int64_t>(std::max<size_t>(chunkBytes, 1)))));
  for (int64_t left = size; left > 0;) {
    const auto n =
        static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
    reader.Read(buffer.data(), n);
    out.WriteBuffer(buffer.data(), static_cast<int64_t>(n));
    left -= static_cast<int64_t>(n);
  }
  reader.CheckComplete();
  return reader.Sum;
}

void WriteHeaderAt(TStream& out, int64_t position, const TEntryHeader& entry,
                   const std::string& name) {
  uint8_t bytes[kEntryHeaderSize];
  entry.Encode(bytes);
  out.SetPosition(position);
  out.WriteBuffer(bytes, kEntryHeaderSize);
  out.WriteBuffer(name.data(), static_cast<int64_t>(name.size()));
}

}  // namespace

void WriteArchive(TStream& out, std::vector<TArchiveInput> inputs, const TArchiveOptions& options,
                  const TArchiveProgress& progress) {
  const uint8_t method = options.MethodIndex;
  const TMethod* descriptor = MethodOfIndex(method);
  if (!descriptor || (method != kMethodStored && !descriptor->Encode))
    throw Exception("Cannot write archives of method index " + std::to_string(method));
  const bool locked = options.Key != 0 && options.LockValue > 0;
  if (locked && method == kMethodStored)
    throw Exception("Stored entries cannot be locked: choose a compression method with a key");

  std::vector<int64_t> sizes;
  int64_t total = 0;
  for (const TArchiveInput& input : inputs) {
    if (input.Name.empty() || input.Name.size() > 255)
      throw Exception("\"" + input.Name + "\": a stored name must have 1 to 255 bytes");
    int64_t size = InputSize(input);
    if (size > INT32_MAX) throw Exception("\"" + input.Name + "\": larger than 2 GiB - 1 bytes");
    sizes.push_back(size);
    total += size;
  }
  if (total > INT32_MAX) throw Exception("The files add up to more than 2 GiB - 1 bytes");
  if (!inputs.empty() && total == 0)
    throw Exception("Every file is empty: an archive cannot carry only empty files");

  // Empty files first, each group in the order given.
  std::vector<size_t> order(inputs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_partition(order.begin(), order.end(), [&](size_t i) { return sizes[i] == 0; });

  TArchiveHeader header;
  InitArchiveHeader(header, descriptor->ID, caMulti, static_cast<Longint>(total), options.Key);
  uint8_t headerBytes[kArchiveHeaderSize];
  header.Encode(headerBytes);
  out.WriteBuffer(headerBytes, kArchiveHeaderSize);

  for (size_t index : order) {
    const TArchiveInput& input = inputs[index];
    TEntryHeader entry;
    entry.NameLength = static_cast<uint16_t>(input.Name.size());
    entry.SetDateTime(input.DosDateTime);
    entry.Attributes = input.Attributes;
    entry.ExpandedSize = static_cast<Longint>(sizes[index]);
    entry.LockValue = locked ? options.LockValue : 0;
    const int64_t headerPos = out.GetPosition();
    WriteHeaderAt(out, headerPos, entry, input.Name);

    const int64_t size = sizes[index];
    const int64_t dataPos = out.GetPosition();
    uint32_t sum = 0;
    int64_t packed = 0;
    bool stored = method == kMethodStored;
    if (!stored) {
      // The code goes straight to out. Storing is the better form when the method saves
      // nothing, so an open entry's encoder is stopped as soon as its code would reach the
      // input's size; a locked entry keeps its method, since stored entries are never locked.
      TInputReader reader(input, size);
      uint8_t keyBytes[4];
      KeyBytesOf(options.Key, keyBytes);
      uint16_t keyIndex = 0;
      std::vector<uint8_t> scrambled;
      TEncodeStreams streams;
      streams.Size = static_cast<uint64_t>(size);
      streams.Read = [&](uint8_t* buffer, size_t count) { reader.Read(buffer, count); };
      streams.Write = [&](const uint8_t* bytes, size_t count) {
        if (!locked && packed + static_cast<int64_t>(count) >= size) throw TNotSmaller{};
        if (locked && options.LockValue == 2) {
          // The scramble is its own inverse: the reader's ApplyKey undoes it.
          scrambled.assign(bytes, bytes + count);
          for (uint8_t& b : scrambled) b = ApplyKey(b, keyBytes, keyIndex);
          bytes = scrambled.data();
        }
        out.WriteBuffer(bytes, static_cast<int64_t>(count));
        packed += static_cast<int64_t>(count);
      };
      try {
        EncodeMethod(method, streams, TEncodeOptions{options.Threads, options.ChunkBytes});
        reader.CheckComplete();
        sum = reader.Sum;
        if (!locked && packed >= size) stored = true;  // an empty file
      } catch (const TNotSmaller&) {
        stored = true;
      }
      if (stored) {
        out.SetPosition(dataPos);
        sum = CopyInput(out, input, size, options.ChunkBytes);
        packed = size;
      }
    } else {
      sum = CopyInput(out, input, size, options.ChunkBytes);
      packed = size;
    }
    if (packed > INT32_MAX) throw Exception("\"" + input.Name + "\": compressed data over 2 GiB");
    entry.MethodIndex = stored ? kMethodStored : method;
    entry.CompressedSize = static_cast<Longint>(packed);
    entry.Checksum = static_cast<Longint>(locked ? sum + static_cast<uint32_t>(options.Key) : sum);
    const int64_t end = out.GetPosition();
    WriteHeaderAt(out, headerPos, entry, input.Name);
    out.SetPosition(end);
    if (progress) progress(input, entry);
  }
}

}  // namespace presetup
