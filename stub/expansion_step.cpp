// The expansion of the setup archive into C:\temp, with one retry and the rest of the progress
// bar.
#include <cmath>

#include "platform/dos_path.h"
#include "stub/exit_status.h"
#include "stub/form1.h"
#include "stub/presetup_texts.h"

namespace presetup {
namespace {

constexpr int64_t kProgressPerEvent = 24000;
constexpr long double kExpansionBarWidth = 187.0L;  // pixels 116 to 303

}  // namespace

bool TForm1::TryExpand() {
  try {
    c.ExpandArchiveFile(kSetupArchiveFile, nullptr);
    return true;
  } catch (...) {
    return false;
  }
}

bool TForm1::ExpandSetupArchive() {
  ExpandProgress = 0;
  if (!TryExpand() && !TryExpand()) {
    std::string root;
    NoteFailure(DriveRoot('C', root) ? kExitExpansionFailed : kExitDriveUnusable);
    Application.Screen.SetCursor(TCursor::crDefault);
    Application.MessageBox(Payload.PayloadStrings[kExpandErrorSlot], kCaptionSetup,
                           MB_OK | MB_ICONEXCLAMATION);
    DeleteTempFiles();
    Close();
    return false;
  }
  // One pixel short of the frame on the right, as the program always drew it.
  Canvas.Rectangle(kProgressBand.Left, kProgressBand.Top, kProgressBand.Right - 1,
                   kProgressBand.Bottom);
  Application.ProcessMessages();
  return true;
}

void TForm1::CShowProgress(Longint& /*PercentageDone*/) {
  // The fill follows the number of events, not the percentage; the count does not wrap.
  ExpandProgress += kProgressPerEvent;
  if (Payload.SetupArchiveSize == 0) throw EZeroDivide();
  const long double r =
      static_cast<long double>(ExpandProgress) / static_cast<long double>(Payload.SetupArchiveSize);
  if (r <= 1.0L) {
    long double y = std::nearbyint(r * kExpansionBarWidth);  // halves to even
    if (y < -1e6L) y = -1e6L;
    Canvas.Rectangle(24, 45, 116 + static_cast<int>(y), 60);
  }
  Application.ProcessMessagesWhenDue();
}

}  // namespace presetup
