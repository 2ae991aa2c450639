/*
 * Forwards each virtual service of TSystemServices to the free function of the same name in
 * namespace presetup. The real program gets the platform's behaviour this way, while a subclass
 * can override any virtual to stand in for the clock, the program start or the host test.
 */
#include "stub/system_services.h"

#include "platform/process.h"

namespace presetup {

// The presetup:: qualification is needed: unqualified, the name would find this member first and
// call itself without end. The same holds for every method below.
std::string TSystemServices::ModuleFileName() {
  return presetup::ModuleFileName();
}

TTimeOfDay TSystemServices::TimeOfDay() {
  return presetup::TimeOfDay();
}

uint16_t TSystemServices::WinExec(const std::string& commandLine, uint16_t showMode) {
  return presetup::WinExec(commandLine, showMode);
}

int TSystemServices::GetModuleUsage(uint16_t instance) {
  return presetup::GetModuleUsage(instance);
}

bool TSystemServices::GetExitStatus(uint16_t instance, uint32_t& status) {
  return presetup::GetExitStatus(instance, status);
}

uint32_t TSystemServices::LastExecSystemError() {
  return presetup::LastExecSystemError();
}

bool TSystemServices::WaitForProgramOrInput(uint16_t instance, int timeoutMs) {
  return presetup::WaitForProgramOrInput(instance, timeoutMs);
}

bool TSystemServices::HostExportsGetVersionEx() {
  return presetup::HostExportsGetVersionEx();
}

}  // namespace presetup
