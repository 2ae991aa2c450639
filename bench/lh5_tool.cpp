// A bench-only command for whole-process comparisons with other LHA tools:
//   lh5_tool encode INPUT ARCHIVE.lzh    writes INPUT as the one -lh5- member of ARCHIVE.lzh
//   lh5_tool decode ARCHIVE.lzh OUTPUT   expands the first -lh5- member into OUTPUT
// Decoding runs the method inside the codec frame, as an archive entry is expanded.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "compress/common/frame.h"
#include "compress/lh5/lh5_encoder.h"
#include "compress/methods.h"
#include "platform/stream.h"
#include "samples/lha_container.h"

namespace {

std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error(std::string("cannot open ") + path);
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

int Encode(const char* input, const char* archive) {
  const std::vector<uint8_t> data = ReadAll(input);
  std::vector<uint8_t> raw;
  raw.reserve(data.size() / 2);
  presetup::EncodeLH5(data.data(), data.size(), raw);
  const char* slash = std::strrchr(input, '/');
  const auto lzh = presetup::testing::WrapLh5(raw, data, slash ? slash + 1 : input);
  std::ofstream out(archive, std::ios::binary);
  out.write(reinterpret_cast<const char*>(lzh.data()), static_cast<std::streamsize>(lzh.size()));
  return out ? 0 : 1;
}

int Decode(const char* archive, const char* output) {
  // Headers from the start of the file; the member itself streams from the file through the
  // codec frame, as an archive entry does.
  presetup::TFileStream source(archive, presetup::TFileMode::fmOpenRead);
  std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(source.GetSize(), 1 << 16)));
  source.ReadBuffer(head.data(), static_cast<int64_t>(head.size()));
  for (const auto& m : presetup::testing::ReadLhaMembers(head, false)) {
    if (m.method != "-lh5-") continue;
    source.SetPosition(static_cast<int64_t>(m.dataOffset));
    presetup::TFileStream dest(output, presetup::TFileMode::fmCreate);
    presetup::Longint checksum = 0;
    presetup::RunCodec(dest, source, static_cast<presetup::Longint>(m.packedSize),
                       static_cast<presetup::Longint>(m.originalSize), 4, checksum, false, 0, {});
    return 0;
  }
  std::fprintf(stderr, "%s: no -lh5- member\n", archive);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::strcmp(argv[1], "encode") == 0) return Encode(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "decode") == 0) return Decode(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lh5_tool: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: lh5_tool encode INPUT ARCHIVE.lzh | decode ARCHIVE.lzh OUTPUT\n");
  return 2;
}
