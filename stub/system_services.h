// The services of the host system that the program uses besides files and the window system:
// its own file name, the clock, starting a program and watching it, and the host test. Tests
// replace them to run the program without sleeping or starting anything.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace presetup {

class TSystemServices {
 public:
  TSystemServices() = default;
  TSystemServices(const TSystemServices&) = delete;
  TSystemServices& operator=(const TSystemServices&) = delete;
  virtual ~TSystemServices() = default;

  // The host path of the running program's own file (opened as TPathForm::Host).
  virtual std::string ModuleFileName();
  virtual TTimeOfDay TimeOfDay();
  virtual uint16_t WinExec(const std::string& commandLine, uint16_t showMode);
  virtual int GetModuleUsage(uint16_t instance);
  // The exit status of a started program once GetModuleUsage has seen it end, all 32 bits.
  virtual bool GetExitStatus(uint16_t instance, uint32_t& status);
  // The system's own code behind the last failed WinExec, or 0 (process.h).
  virtual uint32_t LastExecSystemError();
  // Waits for the started program's end or input, or returns false to let the caller yield.
  virtual bool WaitForProgramOrInput(uint16_t instance, int timeoutMs);
  // True on a 32-bit Windows host: the system module exports GetVersionEx.
  virtual bool HostExportsGetVersionEx();
};

}  // namespace presetup
