#include "compress/common/exceptions.h"
#include "compress/methods.h"
#include "compress/tcompress.h"
#include "platform/clock.h"

#include <string>

namespace presetup {
namespace {

// What a decoder makes of data that does not hold together: a table that makes no sense, or
// data that does not end where the entry does. Behind a lock, that is what the wrong key gives.
bool IsUndecodable(const Exception& failure) {
  return dynamic_cast<const ELZHBadDecodeTable*>(&failure) ||
         dynamic_cast<const EDamagedArchive*>(&failure);
}

// Why an entry of the method expands to nothing before a byte of it is read; empty when a method
// runs.
std::string WhyNothingExpands(uint8_t methodIndex, bool hasHandler) {
  if (methodIndex == kMethodCustom)
    return hasHandler ? "" : "custom method without an OnExpand handler";
  return MethodOfIndex(methodIndex) ? "" : "unknown method " + std::to_string(methodIndex);
}

}  // namespace

void TCompress::ExpandStream(TStream& Dest, TStream& Source, Longint SourceSize, Longint DestSize,
                             Longint StoredChecksum, uint8_t MethodIndex,
                             const std::string& CompressID, Longint LockValue) {
  // Sizes are facts: an entry that cannot produce what it declares is damaged, whatever its
  // checksum says (a sum does not notice missing or added zero bytes). Data behind what the
  // method decodes is left over and ignored; data that ends too early is not.
  if (MethodIndex == kMethodStored && (DestSize < 0 || SourceSize < DestSize))
    throw EDamagedArchive("stored entry of " + std::to_string(SourceSize) + " bytes declares " +
                          std::to_string(DestSize));
  if (MethodIndex != kMethodStored && LockValue > 0 && Key == 0) throw EInvalidKey();
  const int64_t dataStart = Source.GetPosition();
  const int64_t destStart = Dest.GetPosition();
  Longint checksum = 0;
  int64_t leftOver = 0;
  ElapsedTicks = GetTickCount();
  switch (MethodIndex) {
    case kMethodStored:
      if (DestSize > 0) Dest.CopyFrom(Source, DestSize);
      leftOver = SourceSize - DestSize;
      break;
    default:
      // Every method that runs in a frame; an index without one produces nothing.
      try {
        leftOver = RunCodec(Dest, Source, SourceSize, DestSize, MethodIndex, checksum,
                            LockValue == 2, Key, OnShowProgress, true);
      } catch (const Exception& failure) {
        // With a lock, the key descrambled garbage.
        if (LockValue > 0 && IsUndecodable(failure)) throw EInvalidKey();
        throw;
      }
      break;
    case kMethodCustom:
      if (OnExpand) OnExpand(Dest, Source, SourceSize, DestSize, CompressID, checksum);
      break;
  }
  ElapsedTicks = GetTickCount() - ElapsedTicks;
  if (MethodIndex != kMethodStored) {
    const int64_t produced = Dest.GetPosition() - destStart;
    const std::string why = WhyNothingExpands(MethodIndex, static_cast<bool>(OnExpand));
    // Data descrambled or checked with the wrong key comes out at any length.
    if (produced != DestSize && LockValue > 0) throw EInvalidKey();
    if (produced != DestSize)
      throw EBadChecksum((why.empty() ? "" : why + ": ") + "expands to " +
                         std::to_string(produced) + " bytes, not the " + std::to_string(DestSize) +
                         " the entry declares");
    if (checksum != StoredChecksum) {
      if (LockValue <= 0) throw why.empty() ? EBadChecksum() : EBadChecksum(why);
      if (static_cast<uint32_t>(checksum) + static_cast<uint32_t>(Key) !=
          static_cast<uint32_t>(StoredChecksum))
        throw EInvalidKey();
    }
  }
  // An entry whose expanded size was lowered stops short of its data and may still check out (a
  // sum does not notice zero bytes cut off), but then the archive's sizes no longer add up.
  if (leftOver > 0 && !EntriesBehindReachTotal(Source))
    throw EDamagedArchive(std::to_string(leftOver) +
                          " bytes of data are left over, and the entries do not add up to the "
                          "archive's total size: the entry's size may be damaged");
  if (leftOver > 0 && OnNotice)
    OnNotice({.Kind = TNoticeKind::DataLeftOver,
              .Offset = dataStart,
              .Count = leftOver,
              .Bytes = 0,
              .Name = {}});
}

}  // namespace presetup
