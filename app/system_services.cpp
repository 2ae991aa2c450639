#include "app/system_services.h"

#include <unistd.h>

#include <climits>

#include "platform/process.h"

namespace presetup {

std::string TSystemServices::ModuleFileName() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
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

bool TSystemServices::HostExportsGetVersionEx() {
  return presetup::HostExportsGetVersionEx();
}

}  // namespace presetup
