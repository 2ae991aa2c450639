// Builds archive bytes field by field, so that tests can describe exactly the archive they need,
// including ones our writer would never produce.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compress/archive_format.h"

namespace presetup::testing {

// Each call appends to the same byte buffer and returns the builder, so calls chain. Bytes land in
// call order with no checks, so an archive is well formed only when Header comes first and each
// Add follows it.
class ArchiveBytes {
 public:
  // Writes 5 signature bytes, then at most 3 bytes of id (fewer if id is shorter), total as 4
  // bytes low byte first, the type byte and 8 zero bytes. A 3-character id gives 5+3+4+1+4+4 = 21
  // bytes.
  ArchiveBytes& Header(const std::string& id, Longint total, uint8_t type = caMulti,
                       const char* signature = "SPIS\x1A") {
    Append(std::string(signature, 5));
    Append(id.substr(0, 3));
    Put32(total);
    bytes_.push_back(type);
    Put32(0);
    Put32(0);
    return *this;
  }

  struct Entry {
    std::string name;
    std::vector<uint8_t> data;
    uint8_t method = kMethodStored;
    std::optional<Longint> expanded = std::nullopt;  // default: the data's size
    Longint checksum = -1;                           // -1: the sum of the data
    Longint lock = 0;
    uint16_t attributes = 0x20;
    Longint dateTime = 0x28C60000;  // 2000-06-06 00:00:00
    int nameLength = -1;            // -1: the name's size
  };

  ArchiveBytes& Add(const Entry& e) {
    TEntryHeader h;
    h.NameLength = static_cast<uint16_t>(e.nameLength < 0 ? e.name.size() : e.nameLength);
    h.SetDateTime(e.dateTime);
    h.Attributes = e.attributes;
    h.ExpandedSize = e.expanded.value_or(static_cast<Longint>(e.data.size()));
    // The compressed size is always the real data size, even when expanded is overridden.
    h.CompressedSize = static_cast<Longint>(e.data.size());
    h.MethodIndex = e.method;
    // Bytes are summed modulo 2^32, e.g. data {1, 2, 250} gives 253. Because -1 selects this sum,
    // an explicit checksum of -1 cannot be written.
    uint32_t sum = 0;
    for (uint8_t b : e.data) sum += b;
    h.Checksum = e.checksum == -1 ? static_cast<Longint>(sum) : e.checksum;
    h.LockValue = e.lock;
    uint8_t raw[kEntryHeaderSize];
    h.Encode(raw);
    bytes_.insert(bytes_.end(), raw, raw + kEntryHeaderSize);
    Append(e.name);
    bytes_.insert(bytes_.end(), e.data.begin(), e.data.end());
    return *this;
  }

  ArchiveBytes& Raw(const std::vector<uint8_t>& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Append(const std::string& s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
  // Writes the value low byte first through uint32_t, so 0x01020304 becomes 04 03 02 01 and -1
  // becomes FF FF FF FF.
  void Put32(Longint v) {
    for (int i = 0; i < 4; ++i)
      bytes_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace presetup::testing
