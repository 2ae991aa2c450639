// Text for people on the standard streams. The program's texts for the host are UTF-8; a
// Windows console shows them only when written as UTF-16 (WriteConsoleW), which takes no bytes,
// while a file or pipe gets the UTF-8 bytes on every host.
#pragma once

#include <cstdio>
#include <string>

namespace presetup {

// Writes text (UTF-8) to stream: through WriteConsoleW when stream is a Windows console, as its
// bytes otherwise.
void WriteText(std::FILE* stream, const std::string& text);

// printf into WriteText. (MinGW's printf family is the GNU one, %zu included.)
#ifdef _WIN32
void PrintText(std::FILE* stream, const char* format, ...)
    __attribute__((format(gnu_printf, 2, 3)));
#else
void PrintText(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
#endif

// True when stream is a Windows console, which WriteText writes as UTF-16; false on POSIX hosts.
bool IsWindowsConsole(std::FILE* stream);

// A program without a console of its own (a Windows GUI program) started from a command prompt:
// attaches to the prompt's console, so that what it prints on stdout and stderr appears where
// the command was typed. A stream that already goes somewhere (redirected to a file or pipe) is
// kept. True when the console was attached; a no-op (false) on POSIX hosts.
bool AttachParentConsole();

}  // namespace presetup
