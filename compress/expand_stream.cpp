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

}  // namespace

void TCompress::ExpandStream(TStream& Dest, TStream& Source, Longint SourceSize, Longint DestSize,
                             Longint StoredChecksum, uint8_t MethodIndex,
                             const std::string& CompressID, Longint LockValue) {
  // Sizes are facts: an entry that cannot produce what it declares is damaged, whatever its
  // checksum says (a sum does not notice missing or added zero bytes).
  if (!MethodOfIndex(MethodIndex))
    throw EDamagedArchive("unknown method " + std::to_string(MethodIndex));
  if (MethodIndex == kMethodStored && SourceSize != DestSize)
    throw EDamagedArchive("stored entry of " + std::to_string(SourceSize) + " bytes declares " +
                          std::to_string(DestSize));
  if (MethodIndex != kMethodStored && LockValue > 0 && Key == 0) throw EInvalidKey();
  const int64_t destStart = Dest.GetPosition();
  Longint checksum = 0;
  ElapsedTicks = GetTickCount();
  switch (MethodIndex) {
    case kMethodStored:
      if (SourceSize > 0) Dest.CopyFrom(Source, SourceSize);
      break;
    default:
      // Every method that runs in a frame; an index without one produces nothing.
      try {
        RunCodec(Dest, Source, SourceSize, DestSize, MethodIndex, checksum, LockValue == 2, Key,
                 OnShowProgress, true);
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
  if (MethodIndex == kMethodStored) return;
  const int64_t produced = Dest.GetPosition() - destStart;
  // Data descrambled or checked with the wrong key comes out at any length.
  if (produced != DestSize && LockValue > 0) throw EInvalidKey();
  if (produced != DestSize)
    throw EDamagedArchive("expands to " + std::to_string(produced) + " bytes instead of the " +
                          std::to_string(DestSize) + " it declares");
  if (checksum == StoredChecksum) return;
  if (LockValue > 0) {
    if (static_cast<uint32_t>(checksum) + static_cast<uint32_t>(Key) ==
        static_cast<uint32_t>(StoredChecksum))
      return;
    throw EInvalidKey();
  }
  throw EBadChecksum();
}

}  // namespace presetup
