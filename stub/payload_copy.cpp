// The copy of both archives out of the program's own file, with the first third of the
// progress bar.
#include <cmath>
#include <string>

#include "platform/dos_path.h"
#include "stub/exit_status.h"
#include "stub/form1.h"
#include "stub/presetup_texts.h"

namespace presetup {
namespace {

// One copy step moves 2049 bytes, not 2048.
constexpr int64_t kCopyBlockSize = 2049;
// The copy owns the first third of the bar's 280 pixels.
constexpr long double K = 280.0L / 3.0L;

}  // namespace

bool TForm1::CopyPayload() {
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
    // Only into a C:\temp that is held: one that could not be opened might be replaced by a link.
    if (!TempDir.Held()) throw EPayloadError("C:\\temp cannot be used");
    if (!OwnFile) throw EPayloadError("the program's own file is not open");
    TStream& source = *OwnFile;
    // A negative size would cut more than a block, and sizes that do not end the payload where
    // the trailer begins would copy bytes of the trailer or leave bytes of an archive behind:
    // such a payload is corrupt, and nothing of it is copied.
    if (Payload.SetupArchiveSize < 0 || Payload.DataArchiveSize < 0 ||
        !ArchivesEndAtTrailer(source, Payload.PayloadDataStart + int64_t{Payload.SetupArchiveSize} +
                                          Payload.DataArchiveSize))
      throw EPayloadError("the archive sizes do not match the file");
    source.SetPosition(Payload.PayloadDataStart);
    {
      // A target that cannot be created or written (a read-only file left from an earlier run,
      // a full disk) fails the copy: the setup program must not run on a stale or partial file.
      TFileStream target(kSetupArchiveFile, TFileMode::fmCreate);
      CopyBlob(source, target, Payload.SetupArchiveSize, SetupBytesRead, 0);
    }
    {
      TFileStream target(kDataArchiveFile, TFileMode::fmCreate);
      source.SetPosition(Payload.PayloadDataStart + Payload.SetupArchiveSize);
      CopyBlob(source, target, Payload.DataArchiveSize, DataBytesRead, SetupBytesRead);
    }
  } catch (...) {
    // The targets are closed by now. Nothing is expanded or started; the program cleans up and
    // ends, as when the expansion fails.
    std::string root;
    NoteFailure(DriveRoot('C', root) && TempDir.Held() ? kExitDamaged : kExitDriveUnusable);
    Application.Screen.SetCursor(TCursor::crDefault);
    Application.MessageBox(kTextFileCorrupted, kCaptionInvalidFile, MB_OK);
    if (TempDir.Held()) DeleteTempFiles();
    Close();
    return false;
  }
  Application.ProcessMessages();
  return true;
}

void TForm1::CopyBlob(TStream& source, TStream& target, Longint size, int64_t& bytesRead,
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
    if (n > 0) target.WriteBuffer(CopyBlock, n);
    DrawCopyFill(earlierBytes + bytesRead);
    Application.ProcessMessagesWhenDue();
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
