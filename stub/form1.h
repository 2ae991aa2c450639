// The dialog of the PreSetup program and everything its handlers do.
//
// OK runs three phases on the one program thread: the copy of both archives out of the program's
// own file (payload_copy.cpp), the expansion of the setup archive (expansion_step.cpp), and the
// launch of the setup program with the wait for its end and the clean-up (setup_launch.cpp). The
// dialog stays responsive only where the phases process pending messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compress/tcompress.h"
#include "platform/private_files.h"
#include "platform/ui/forms.h"
#include "stub/payload.h"
#include "stub/system_services.h"

namespace presetup {

// How long a polling loop gives the processor away between two turns.
constexpr int kPollIntervalMs = 20;
// The longest the wait for the setup program sleeps where it wakes on the program's end and on
// input: a backstop, not a poll.
constexpr int kProgramWaitMs = 1000;
// The frame of the progress bar on the client area; the fill starts inside its left edge.
constexpr TRect kProgressBand{23, 45, 304, 60};

class TForm1 : public TForm {
 public:
  TForm1(TApplication& application, TSystemServices& system);
  ~TForm1() override;

  TButton Button1;
  TLabel Label1;
  TButton Button2;
  TCompress c;

  void Button1Click();
  void FormCreate();
  void Button2Click();
  void FormDestroy();
  void CShowProgress(Longint& PercentageDone);

  // The phases of Button1Click. False when the copy failed (the payload does not hold together,
  // or a target could not be written); the program is then ending.
  bool CopyPayload();
  // False when the expansion failed twice; the program is then ending.
  bool ExpandSetupArchive();
  void LaunchSetup();
  // Opens the chosen setup program as the name itself, so that nobody can change, rename or
  // delete it until program is released, and checks that it has no other name and, when the
  // setup archive delivered it, that its bytes are the archive's (their count and sum as the
  // entry records them). True when it may start, or when there is no such file (the start then
  // reports it).
  bool HoldSetupProgram(THeldFile& program);

  // Returns once the second of the day has moved more than Seconds past the starting one,
  // processing pending messages meanwhile.
  void PauseSeconds(int16_t Seconds);
  // Starts a program and waits for its end or a termination request: 32, or the start's error
  // code below 32.
  uint16_t RunAndWait(const std::string& CommandLine, uint16_t ShowMode);

  // The program's exit status (exit_status.h) for the run so far: the first failure noted, else
  // the setup program's own status once it ended, else cancelled.
  int ExitStatus() const;
  // Notes a way the run failed; the first one noted is the one reported.
  void NoteFailure(int status);

  TPayloadState Payload;
  // The program's own file, open from FormCreate on (see there); null when it could not be read.
  std::unique_ptr<TFileStream> OwnFile;
  // Bytes read while copying each archive; they end beyond the size by the part of the last
  // block that was cut off.
  int64_t SetupBytesRead = 0;
  int64_t DataBytesRead = 0;
  // 24000 for each progress event of the expansion.
  int64_t ExpandProgress = 0;
  std::string SetupProgramPath;
  // C:\temp, held from FormCreate to the end of the run; nothing is written or deleted there
  // unless it is held.
  TPrivateDirectory TempDir;
  // Go on with administrator rights although other users may write in C:\temp
  // (--accept-shared-temp). Set before the form is created.
  bool AcceptSharedTemp = false;

 private:
  // Copies one archive in 2049-byte blocks; raises when the file ends early or a write fails.
  void CopyBlob(TStream& source, TStream& target, Longint size, int64_t& bytesRead,
                int64_t earlierBytes);
  void DrawCopyFill(int64_t bytesCopied);
  bool TryExpand();

  TSystemServices& system_;
  bool working_ = false;
  int failure_ = 0;
  bool setupEnded_ = false;
  uint32_t setupStatus_ = 0;  // as the system gives it: a crash code is a value like any other
};

// Deletes the temporary files that the copy and the setup archive leave in C:\temp, after
// making the root of drive C the current directory; every failure is ignored.
void DeleteTempFiles();
// The files DeleteTempFiles deletes, in its order.
const std::vector<std::string>& TempFileList();

}  // namespace presetup
