#include "app/system_services.h"

#include <unistd.h>

#include <climits>

#include "platform/process.h"

namespace presetup {

std::string TSystemServices::ModuleFileName() {
  // The running image itself: right even when its directory name holds a backslash, is longer
  // than a path buffer, or the file was replaced since it started.
  return "/proc/self/exe";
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

bool TSystemServices::GetExitStatus(uint16_t instance, int& status) {
  return presetup::GetExitStatus(instance, status);
}

bool TSystemServices::HostExportsGetVersionEx() {
  return presetup::HostExportsGetVersionEx();
}

}  // namespace presetup
