#include "stub/form1.h"

#include "platform/files.h"
#include "stub/exit_status.h"
#include "stub/presetup_texts.h"

namespace presetup {

TForm1::TForm1(TApplication& application, TSystemServices& system)
    : TForm(application, "Form1", 325, 107),
      Button1(*this, "Button1", 71, 71, 89, 27),
      Label1(*this, "Label1", 24, 10, 278, 28),
      Button2(*this, "Button2", 167, 71, 89, 27),
      system_(system) {
  SetCaption(kFormCaption);
  Button1.SetCaption(kOkCaption);
  Button1.SetDefault(true);
  Button1.OnClick = [this] { Button1Click(); };
  Button2.SetCaption(kCancelCaptionResource);
  Button2.OnClick = [this] { Button2Click(); };
  OnCreate = [this] { FormCreate(); };
  ProgressBand = kProgressBand;

  // The component's stored settings.
  c.OnShowProgress = [this](Longint& PercentageDone) { CShowProgress(PercentageDone); };
  c.SetTargetPath(kTargetPath);
  c.MakeDirectories = false;
  c.ExceptionOnFileError = false;
  c.Key = 0;
  c.CheckSpaceBeforeExpand = false;
  // The setup archive is as trusted as the setup program it delivers and this program runs.
  c.TrustArchivePaths = true;
}

TForm1::~TForm1() {
  FormDestroy();
}

void TForm1::FormCreate() {
  std::string reason;
  const TPrivateDirectory::TResult temp = TempDir.Open(kTempDir, reason);
  Application.ProcessMessages();
  try {
    // The program's own file is opened once and held: the copy reads the file whose payload was
    // read here (and that the user, or a scanner, looked at), and nobody can write, rename or
    // replace it meanwhile.
    try {
      OwnFile = std::make_unique<TFileStream>(system_.ModuleFileName(),
                                              TFileMode::fmOpenReadDenyWrite, TPathForm::Host);
    } catch (const Exception&) {
      OwnFile.reset();  // no payload the program could use: it ends silently
    }
    if (!OwnFile || !ReadPayload(*OwnFile, Payload)) {
      NoteFailure(kExitDamaged);
      Application.Halt();
      return;
    }
  } catch (const Exception&) {
    NoteFailure(kExitDamaged);  // a size that is no number; the application reports it
    throw;
  }
  SetCaption(Payload.PayloadStrings[kCaptionSlot]);
  Label1.SetCaption(Payload.PayloadStrings[kLabelSlot]);
  Button2.SetCaption(Payload.PayloadStrings[kCancelCaptionSlot]);
  // Through a link the copy, the expansion and the clean-up would write and delete wherever it
  // points: refused like a C:\temp that cannot be written.
  if (temp == TPrivateDirectory::TResult::IsLink) {
    TempDir.Close();
    NoteFailure(kExitDriveUnusable);
    Application.MessageBox(Payload.PayloadStrings[kExpandErrorSlot], kCaptionSetup,
                           MB_OK | MB_ICONEXCLAMATION);
    Application.Halt();
    return;
  }
  // Another user who may write in C:\temp could swap what runs with administrator rights. Without
  // them the program gains nothing its account could not do anyway, and goes on.
  if (TempDir.Held() && TempDir.OthersMayWrite() && !AcceptSharedTemp && ProcessIsElevated()) {
    TempDir.Close();
    NoteFailure(kExitDriveUnusable);
    Application.MessageBox(kTextSharedTemp, kCaptionSetup, MB_OK | MB_ICONEXCLAMATION);
    Application.Halt();
  }
}

void TForm1::Button1Click() {
  // The phases run once: a second click that reaches this handler while they run (they process
  // pending messages) is ignored.
  if (working_) return;
  working_ = true;
  if (CopyPayload() && ExpandSetupArchive()) LaunchSetup();
}

void TForm1::Button2Click() {
  if (TempDir.Held()) DeleteFile(kBatchFile);
  Application.Terminate();
}

int TForm1::ExitStatus() const {
  if (failure_ != 0) return failure_;
  // The bits of a 32-bit code unchanged; the host's exit takes them back as they were.
  return setupEnded_ ? static_cast<int>(setupStatus_) : kExitCancelled;
}

void TForm1::NoteFailure(int status) {
  if (failure_ == 0) failure_ = status;
}

void TForm1::FormDestroy() {
  if (TempDir.Held()) DeleteFile(kSetupArchiveFile);
}

}  // namespace presetup
