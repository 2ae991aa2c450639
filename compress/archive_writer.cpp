#include "compress/archive_writer.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "compress/codec/frame.h"
#include "compress/methods.h"
#include "platform/exceptions.h"

namespace presetup {
namespace {

constexpr size_t kCopyChunk = 1 << 20;

// The scramble is its own inverse: the reader's ApplyKey undoes it.
void Scramble(std::vector<uint8_t>& bytes, Longint key) {
  uint8_t keyBytes[4];
  KeyBytesOf(key, keyBytes);
  uint16_t keyIndex = 0;
  for (uint8_t& b : bytes) b = ApplyKey(b, keyBytes, keyIndex);
}

int64_t InputSize(const TArchiveInput& input) {
  if (input.SourcePath.empty()) return static_cast<int64_t>(input.Data.size());
  TFileStream file(input.SourcePath, TFileMode::fmOpenRead, TPathForm::Host);
  return file.GetSize();
}

std::vector<uint8_t> LoadInput(const TArchiveInput& input) {
  if (input.SourcePath.empty()) return input.Data;
  TFileStream file(input.SourcePath, TFileMode::fmOpenRead, TPathForm::Host);
  std::vector<uint8_t> data(static_cast<size_t>(file.GetSize()));
  file.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  return data;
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

    uint32_t sum = 0;
    int64_t packed = 0;
    bool stored = method == kMethodStored;
    if (!stored) {
      std::vector<uint8_t> data = LoadInput(input);
      if (static_cast<int64_t>(data.size()) != sizes[index])
        throw Exception("\"" + input.Name + "\": the file changed while it was read");
      std::vector<uint8_t> code;
      EncodeMethod(method, data.data(), data.size(), code, TEncodeOptions{options.Threads});
      sum = SumBytes(data.data(), data.size());
      // Storing is the better form when the method saves nothing; a locked entry keeps its
      // method, since stored entries are never locked.
      if (!locked && code.size() >= data.size()) {
        stored = true;
        out.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
        packed = static_cast<int64_t>(data.size());
      } else {
        if (locked && options.LockValue == 2) Scramble(code, options.Key);
        out.WriteBuffer(code.data(), static_cast<int64_t>(code.size()));
        packed = static_cast<int64_t>(code.size());
      }
    } else if (!input.SourcePath.empty()) {
      TFileStream file(input.SourcePath, TFileMode::fmOpenRead, TPathForm::Host);
      std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyChunk]);
      for (int64_t left = sizes[index]; left > 0;) {
        auto n = static_cast<int64_t>(std::min<int64_t>(left, kCopyChunk));
        file.ReadBuffer(buffer.get(), n);
        sum += SumBytes(buffer.get(), static_cast<size_t>(n));
        out.WriteBuffer(buffer.get(), n);
        left -= n;
      }
      packed = sizes[index];
    } else {
      sum = SumBytes(input.Data.data(), input.Data.size());
      out.WriteBuffer(input.Data.data(), static_cast<int64_t>(input.Data.size()));
      packed = sizes[index];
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
