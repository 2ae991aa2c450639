#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <vector>

#include "platform/console_output.h"
#include "platform/support_win32.h"

namespace presetup {
namespace {

// The console behind stream; nullptr for a file, a pipe or no handle at all.
HANDLE ConsoleOf(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return nullptr;
  const intptr_t handle = _get_osfhandle(fd);
  if (handle == -1 || handle == -2) return nullptr;
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) ? reinterpret_cast<HANDLE>(handle)
                                                                 : nullptr;
}

// True when the standard stream leads nowhere: a GUI program gets none from a console.
bool Missing(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE ||
         GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

}  // namespace

void WriteText(std::FILE* stream, const std::string& text) {
  const HANDLE console = ConsoleOf(stream);
  if (!console) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  std::fflush(stream);  // what went through the stream before comes first
  // Bytes that are no UTF-8 become U+FFFD rather than vanish.
  const std::wstring wide = WideFromUtf8(text);
  size_t done = 0;
  while (done < wide.size()) {
    // Consoles refuse very long writes; a few thousand characters at a time always pass.
    const auto chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) || written == 0)
      return;
    done += written;
  }
}

void PrintText(std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    WriteText(stream, std::string(text.data(), static_cast<size_t>(n)));
  }
  va_end(again);
}

bool IsWindowsConsole(std::FILE* stream) {
  return ConsoleOf(stream) != nullptr;
}

bool AttachParentConsole() {
  const bool out = Missing(STD_OUTPUT_HANDLE);
  const bool err = Missing(STD_ERROR_HANDLE);
  if (!out && !err) return false;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  if (out && std::freopen("CONOUT$", "w", stdout))
    SetStdHandle(STD_OUTPUT_HANDLE, ConsoleOf(stdout));
  if (err && std::freopen("CONOUT$", "w", stderr))
    SetStdHandle(STD_ERROR_HANDLE, ConsoleOf(stderr));
  return true;
}

}  // namespace presetup
