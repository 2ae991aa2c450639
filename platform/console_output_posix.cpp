/*
 * POSIX versions of the console output: text goes to the stream as its bytes, and no stream is
 * ever a Windows console.
 */
#include <cstdarg>

#include "platform/console_output.h"

namespace presetup {

void WriteText(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

void PrintText(std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
}

bool IsWindowsConsole(std::FILE*) {
  return false;
}

bool AttachParentConsole() {
  return false;
}

}  // namespace presetup
