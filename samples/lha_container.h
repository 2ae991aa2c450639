// A minimal .lzh container for interoperability tests: wraps a raw -lh5- stream as a one-member
// archive (level-0 header) that other LHA tools read, and takes the raw streams back out of the
// members of an archive they wrote (header levels 0, 1 and 2).
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace presetup::testing {

// The CRC-16 that .lzh headers store for a member's original bytes (reflected 0x8005, start 0).
inline uint16_t LhaCrc16(const uint8_t* data, size_t size) {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      unsigned crc = i;
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
      t[i] = static_cast<uint16_t>(crc);
    }
    return t;
  }();
  unsigned crc = 0;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return static_cast<uint16_t>(crc);
}

inline uint16_t LhaCrc16(const std::vector<uint8_t>& data) {
  return LhaCrc16(data.data(), data.size());
}

// A one-member archive holding raw (a stream of the five-character method, such as "-lh5-") for
// the file name with the given original bytes, which give its size and CRC.
inline std::vector<uint8_t> WrapLha(const std::string& method, const std::vector<uint8_t>& raw,
                                    const std::vector<uint8_t>& original, const std::string& name) {
  if (method.size() != 5) throw std::invalid_argument("an LHA method has five characters");
  if (name.size() > 200) throw std::invalid_argument("name too long for a level-0 header");
  auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  std::vector<uint8_t> header;
  for (char c : method) header.push_back(static_cast<uint8_t>(c));
  put32(header, static_cast<uint32_t>(raw.size()));
  put32(header, static_cast<uint32_t>(original.size()));
  put32(header, 0x21210000);  // 1996-09-01 00:00 as DOS time (low word) and date (high word)
  header.push_back(0x20);     // archive attribute
  header.push_back(0);        // header level 0
  header.push_back(static_cast<uint8_t>(name.size()));
  header.insert(header.end(), name.begin(), name.end());
  const uint16_t crc = LhaCrc16(original);
  header.push_back(static_cast<uint8_t>(crc));
  header.push_back(static_cast<uint8_t>(crc >> 8));

  uint8_t sum = 0;
  for (uint8_t b : header) sum = static_cast<uint8_t>(sum + b);
  std::vector<uint8_t> archive;
  archive.reserve(2 + header.size() + raw.size() + 1);
  archive.push_back(static_cast<uint8_t>(header.size()));
  archive.push_back(sum);
  archive.insert(archive.end(), header.begin(), header.end());
  archive.insert(archive.end(), raw.begin(), raw.end());
  archive.push_back(0);  // end of archive
  return archive;
}

inline std::vector<uint8_t> WrapLh5(const std::vector<uint8_t>& raw,
                                    const std::vector<uint8_t>& original, const std::string& name) {
  return WrapLha("-lh5-", raw, original, name);
}

struct TLhaMember {
  std::string method;  // "-lh5-", "-lh0-", ...
  std::string name;
  uint32_t originalSize = 0;
  uint16_t crc = 0;
  size_t dataOffset = 0;      // where the compressed bytes start in the archive
  uint32_t packedSize = 0;    // how many there are
  std::vector<uint8_t> data;  // the compressed bytes, when asked for
};

// Every member of an archive. Throws std::runtime_error on a header it cannot follow. Without
// withData, archive may be just the start of the file: the members whose headers it holds are
// returned without their bytes.
inline std::vector<TLhaMember> ReadLhaMembers(const std::vector<uint8_t>& archive,
                                              bool withData = true) {
  auto need = [&](size_t end) {
    if (end > archive.size()) throw std::runtime_error("truncated .lzh archive");
  };
  auto get16 = [&](size_t at) {
    need(at + 2);
    return static_cast<uint16_t>(archive[at] | (archive[at + 1] << 8));
  };
  auto get32 = [&](size_t at) {
    need(at + 4);
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | archive[at + static_cast<size_t>(i)];
    return v;
  };
  std::vector<TLhaMember> members;
  size_t at = 0;
  while (at < archive.size() && archive[at] != 0) {
    need(at + 22);
    TLhaMember m;
    m.method.assign(archive.begin() + static_cast<long>(at) + 2,
                    archive.begin() + static_cast<long>(at) + 7);
    uint32_t packed = get32(at + 7);
    m.originalSize = get32(at + 11);
    const uint8_t level = archive[at + 20];
    size_t dataStart = 0;
    if (level == 0 || level == 1) {
      const size_t headerEnd = at + 2 + archive[at];
      const uint8_t nameLength = archive[at + 21];
      need(at + 22 + nameLength + 2);
      m.name.assign(archive.begin() + static_cast<long>(at) + 22,
                    archive.begin() + static_cast<long>(at) + 22 + nameLength);
      m.crc = get16(at + 22 + nameLength);
      dataStart = headerEnd;
      if (level == 1) {
        // Extended headers follow the base header; the packed size counts them too.
        uint16_t next = get16(headerEnd - 2);
        while (next != 0) {
          if (next < 3 || next > packed) throw std::runtime_error("bad extended header");
          need(dataStart + next);
          packed -= next;
          dataStart += next;
          next = get16(dataStart - 2);
        }
      }
    } else if (level == 2) {
      const size_t headerEnd = at + get16(at);
      m.crc = get16(at + 21);
      size_t ext = at + 24;
      uint16_t next = get16(ext);
      ext += 2;
      while (next != 0) {
        if (next < 3 || ext + next > headerEnd) throw std::runtime_error("bad extended header");
        if (archive[ext] == 0x01)
          m.name.assign(archive.begin() + static_cast<long>(ext) + 1,
                        archive.begin() + static_cast<long>(ext) + next - 2);
        ext += next;
        next = get16(ext - 2);
      }
      dataStart = headerEnd;
    } else {
      throw std::runtime_error("unknown .lzh header level");
    }
    m.dataOffset = dataStart;
    m.packedSize = packed;
    if (withData) {
      need(dataStart + packed);
      m.data.assign(archive.begin() + static_cast<long>(dataStart),
                    archive.begin() + static_cast<long>(dataStart + packed));
    }
    members.push_back(std::move(m));
    at = dataStart + packed;
  }
  return members;
}

}  // namespace presetup::testing
