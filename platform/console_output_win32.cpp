#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <vector>

#include "platform/console_output.h"
#include "platform/support_win32.h"

namespace presetup {
namespace {

// The system's handle behind stream. A GUI program's standard streams have no descriptor of the
// run-time library; once AttachParentConsole has given them the console, the system's standard
// handles lead there.
HANDLE HandleOf(std::FILE* stream) {
  const int fd = _fileno(stream);
  const intptr_t handle = fd >= 0 ? _get_osfhandle(fd) : -1;
  if (handle != -1 && handle != -2) return reinterpret_cast<HANDLE>(handle);
  if (stream == stdout) return GetStdHandle(STD_OUTPUT_HANDLE);
  if (stream == stderr) return GetStdHandle(STD_ERROR_HANDLE);
  return nullptr;
}

// The console behind stream; nullptr for a file, a pipe or no handle at all.
HANDLE ConsoleOf(std::FILE* stream) {
  const HANDLE handle = HandleOf(stream);
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle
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
  // The run-time library cannot reopen streams it never had (freopen fails on them): the
  // console's output handle becomes the system's standard handle, which WriteText finds.
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  if (out) SetStdHandle(STD_OUTPUT_HANDLE, console);
  if (err) SetStdHandle(STD_ERROR_HANDLE, console);
  return true;
}

}  // namespace presetup
