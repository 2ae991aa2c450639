// The copy of both archives out of the program's own file, with the first third of the
// progress bar.
#include <cmath>
#include <memory>

#include "app/exit_status.h"
#include "app/form1.h"
#include "app/presetup_texts.h"

namespace presetup {
namespace {

// One copy step moves 2049 bytes, not 2048.
constexpr int64_t kCopyBlockSize = 2049;
// The copy owns the first third of the bar's 280 pixels.
constexpr long double K = 280.0L / 3.0L;

// The target of a copy, or nothing when it cannot be created: its writes are then skipped.
std::unique_ptr<TFileStream> CreateTarget(const char* fileName) {
  try {
    return std::make_unique<TFileStream>(fileName, TFileMode::fmCreate);
  } catch (const Exception&) {
    return nullptr;
  }
}

}  // namespace

void TForm1::CopyPayload() {
  Application.Screen.SetCursor(TCursor::crHourGlass);
  Label1.SetCaption(Payload.PayloadStrings[kWorkingLabelSlot]);
  // The buttons go before the messages are processed, so that a click already queued (the
  // second of a double click, or cancel) finds them disabled.
  Button1.SetEnabled(false);
  Button2.SetEnabled(false);
  Application.ProcessMessages();
  Canvas.Rectangle(kProgressBand.Left, kProgressBand.Top, kProgressBand.Right,
                   kProgressBand.Bottom);
  Canvas.Brush.Color = clActiveCaption;

  try {
    TFileStream source(system_.ModuleFileName(), TFileMode::fmOpenRead);
    source.SetPosition(Payload.PayloadDataStart);
    {
      std::unique_ptr<TFileStream> target = CreateTarget(kSetupArchiveFile);
      // A negative size would cut more than a block; such a payload is corrupt.
      if (Payload.SetupArchiveSize < 0 || Payload.DataArchiveSize < 0)
        throw EPayloadError("negative archive size");
      CopyBlob(source, target.get(), Payload.SetupArchiveSize, SetupBytesRead, 0);
    }
    {
      std::unique_ptr<TFileStream> target = CreateTarget(kDataArchiveFile);
      source.SetPosition(Payload.PayloadDataStart + Payload.SetupArchiveSize);
      CopyBlob(source, target.get(), Payload.DataArchiveSize, DataBytesRead, SetupBytesRead);
    }
  } catch (...) {
    NoteFailure(kExitDamaged);
    Application.MessageBox(kTextFileCorrupted, kCaptionInvalidFile, MB_OK);
    return;
  }
  Application.ProcessMessages();
}

void TForm1::CopyBlob(TStream& source, TStream* target, Longint size, int64_t& bytesRead,
                      int64_t earlierBytes) {
  uint8_t CopyBlock[kCopyBlockSize];
  bytesRead = 0;
  for (;;) {
    int64_t n = source.Read(CopyBlock, kCopyBlockSize);
    // The file ends before the size is reached: the loop would never end.
    if (n <= 0) throw EPayloadError("the program file ends inside its payload");
    bytesRead += n;
    bool last = false;
    if (bytesRead > size) {
      n -= bytesRead - size;
      last = true;
    }
    if (target && n > 0) {
      try {
        target->Write(CopyBlock, n);
      } catch (const Exception&) {
        // A target that cannot be written loses the bytes; the copy goes on.
      }
    }
    DrawCopyFill(earlierBytes + bytesRead);
    Application.ProcessMessages();
    if (last) return;
  }
}

void TForm1::DrawCopyFill(int64_t bytesCopied) {
  const int64_t total = int64_t{Payload.SetupArchiveSize} + Payload.DataArchiveSize;
  // Floating-point division by zero traps on the platform this program was made for, and the
  // copy relies on that.
  if (total == 0) {
    if (bytesCopied == 0) throw EInvalidOp();
    throw EZeroDivide();
  }
  const long double q = static_cast<long double>(bytesCopied) / static_cast<long double>(total);
  long double x = std::nearbyint(q * K);  // halves to even
  // Sizes far below the bytes read give fills far beyond the window; keep them drawable.
  if (x > 1e6L) x = 1e6L;
  if (x < -1e6L) x = -1e6L;
  Canvas.Rectangle(kProgressBand.Left + 1, kProgressBand.Top,
                   kProgressBand.Left + static_cast<int>(x), kProgressBand.Bottom);
}

}  // namespace presetup
