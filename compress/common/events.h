// Event types of the TCompress component. An event is a callable bound to its owner; an empty
// std::function is an unassigned event and is tested before each call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/stream.h"
#include "platform/types.h"

namespace presetup {

// The kind of operation OnCheckFile is called for. Expansion always passes pmExpand.
enum class TCProcessMode : uint8_t { pmCompress = 0, pmExpand = 1 };

using TFilenameCheckEvent = std::function<void(std::string& filepath, TCProcessMode mode)>;
using TCompressEvent = std::function<void(TStream& dest, TStream& source, std::string& CompressID,
                                          Longint& Outputsize, Longint& checksum)>;
using TExpandEvent =
    std::function<void(TStream& dest, TStream& source, Longint Sourcesize, Longint Destsize,
                       const std::string& CompressID, Longint& checksum)>;
using TRecognizeEvent = std::function<void(const std::string& CompressID, bool& recognized)>;
using TShowProgressEvent = std::function<void(Longint& PercentageDone)>;
// Called when an entry fails to expand, after whatever was written for it has been removed.
// Setting Continue goes on with the next entry (the failure is then the handler's to report);
// leaving it false lets the failure end the expansion.
using TEntryErrorEvent =
    std::function<void(const std::string& name, const std::exception& failure, bool& Continue)>;

// Something an expansion met that the format allows but that may point at damage; the expansion
// goes on as if nothing had been seen.
enum class TNoticeKind : uint8_t {
  // Where the entries reach the archive's total size, whole entry headers follow: they are not
  // part of the archive, but the total may have been damaged.
  EntriesBeyondTotal,
  // An entry's data holds whole bytes behind what its method decodes; they were ignored.
  DataLeftOver,
};

struct TNotice {
  TNoticeKind Kind;
  // EntriesBeyondTotal: the offset of the first header behind the archive, how many whole entries
  // follow there one after another, the bytes they declare and the first one's name.
  // DataLeftOver: the offset of the entry's data and, as Count, the bytes left over (Name empty:
  // the caller knows which entry it is expanding).
  int64_t Offset = 0;
  int64_t Count = 0;
  int64_t Bytes = 0;
  std::string Name;
};
using TNoticeEvent = std::function<void(const TNotice& notice)>;

}  // namespace presetup
