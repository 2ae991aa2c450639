// Walks an arbitrary archive and expands every entry into a sink, with a key taken from the
// first four bytes. The sanitizers do the asserting.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compress/tcompress.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  presetup::TCompress c;
  std::memcpy(&c.Key, data, 4);
  c.OnExpand = [](presetup::TStream& dest, presetup::TStream& source, presetup::Longint sourceSize,
                  presetup::Longint, const std::string&, presetup::Longint& checksum) {
    uint8_t buf[64];
    int64_t n = source.Read(buf, sourceSize < 64 ? sourceSize : 64);
    dest.Write(buf, n);
    checksum = static_cast<presetup::Longint>(n);
  };
  c.OnRecognize = [](const std::string& id, bool& ok) { ok = id[0] == 'X'; };
  presetup::TBufferStream archive(data + 4, size - 4);
  try {
    c.WalkArchive(archive,
                  [&](const presetup::TEntryHeader& e, const std::string&, const std::string& id) {
                    // Bound the work per entry; the format allows 2 GiB.
                    if (e.ExpandedSize > (1 << 20)) return true;
                    presetup::TNullStream sink;
                    try {
                      c.ExpandStream(sink, archive, e.CompressedSize, e.ExpandedSize, e.Checksum,
                                     e.MethodIndex, id, e.LockValue);
                    } catch (const presetup::Exception&) {
                    }
                    return true;
                  });
  } catch (const presetup::Exception&) {
  }
  return 0;
}
