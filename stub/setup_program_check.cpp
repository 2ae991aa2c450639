// The check of the setup program right before it starts: the file in C:\temp is the one the
// setup archive delivered, and nobody can swap it until it has started.
#include <cerrno>
#include <cstdint>

#include "compress/archive_format.h"
#include "platform/exceptions.h"
#include "platform/strings.h"
#include "stub/form1.h"
#include "stub/presetup_texts.h"

namespace presetup {
namespace {

constexpr int64_t kSumBlock = 8192;

uint32_t SumBytes(const uint8_t* bytes, int64_t count) {
  uint32_t sum = 0;
  for (int64_t i = 0; i < count; ++i) sum += bytes[i];
  return sum;
}

}  // namespace

bool TForm1::HoldSetupProgram(THeldFile& program) {
  const int opened = program.Open(SetupProgramPath);
  if (opened == ENOENT) return true;
  if (opened != 0) return false;

  // What the setup archive says of the file: its size, and the sum of its bytes (a stored
  // entry's sum is not recorded, so it is taken from the entry's own bytes). The last entry of
  // the name wins, as it did when the archive was expanded.
  bool delivered = false;
  int64_t expectedSize = 0;
  uint32_t expectedSum = 0;
  try {
    TFileStream archive(kSetupArchiveFile, TFileMode::fmOpenRead);
    c.WalkArchive(archive,
                  [&](const TEntryHeader& entry, const std::string& name, const std::string&) {
                    if (!SameTextAscii(c.OutputPathOf(name), SetupProgramPath)) return true;
                    delivered = true;
                    expectedSize = entry.ExpandedSize;
                    expectedSum = static_cast<uint32_t>(entry.Checksum);
                    if (entry.MethodIndex == kMethodStored) {
                      expectedSum = 0;
                      uint8_t block[kSumBlock];
                      for (int64_t left = entry.CompressedSize; left > 0;) {
                        const int64_t n = archive.Read(block, left < kSumBlock ? left : kSumBlock);
                        if (n <= 0) throw EReadError("Stream read error");
                        expectedSum += SumBytes(block, n);
                        left -= n;
                      }
                    }
                    return true;
                  });
  } catch (const EFOpenError&) {
    // No setup archive (the copy did not run): the program is whatever C:\temp holds, which is
    // as safe as C:\temp itself.
    delivered = false;
  } catch (const Exception&) {
    return false;  // the archive changed since it was expanded
  }
  if (!delivered) return true;

  int64_t size = 0;
  uint32_t sum = 0;
  uint8_t block[kSumBlock];
  for (;;) {
    const int64_t n = program.Read(block, kSumBlock);
    if (n < 0) return false;
    if (n == 0) break;
    size += n;
    sum += SumBytes(block, n);
  }
  return size == expectedSize && sum == expectedSum;
}

}  // namespace presetup
