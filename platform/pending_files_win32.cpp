#include <windows.h>

#include "platform/pending_files.h"
#include "platform/support_win32.h"

namespace presetup {
namespace {

// Runs on a thread of its own when the console asks the program to end; returning FALSE lets
// the default handler end it.
BOOL WINAPI RemoveOnConsoleEvent(DWORD) {
  ForEachPendingFile([](const char* path) { DeleteFileW(WideHostPath(path).c_str()); });
  return FALSE;
}

}  // namespace

void RemovePendingFilesOnSignals() {
  SetConsoleCtrlHandler(RemoveOnConsoleEvent, TRUE);
}

}  // namespace presetup
