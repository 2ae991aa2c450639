#include "compress/exceptions.h"
#include "compress/methods.h"
#include "compress/tcompress.h"
#include "platform/clock.h"

namespace presetup {

void TCompress::ExpandStream(TStream& Dest, TStream& Source, Longint SourceSize, Longint DestSize,
                             Longint StoredChecksum, uint8_t MethodIndex,
                             const std::string& CompressID, Longint LockValue) {
  if (MethodIndex != kMethodStored && LockValue > 0 && Key == 0) throw EInvalidKey();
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
                 OnShowProgress);
      } catch (const ELZHBadDecodeTable&) {
        // With a lock, a table that makes no sense means the key descrambled garbage.
        if (LockValue > 0) throw EInvalidKey();
        throw;
      }
      break;
    case kMethodCustom:
      if (OnExpand) OnExpand(Dest, Source, SourceSize, DestSize, CompressID, checksum);
      break;
  }
  ElapsedTicks = GetTickCount() - ElapsedTicks;
  if (MethodIndex == kMethodStored) return;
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
