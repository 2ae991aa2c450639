// What the Win32 implementations share: Windows-1252 names and texts (the program's) and UTF-8
// ones (the host's: arguments, its own path, the author's files) to and from the UTF-16 of the
// system's W functions, the system's error codes as errno values, and file times.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/dos_path.h"

namespace presetup {

std::wstring WideFromCp1252(const std::string& text);

// False when text holds a character that Windows-1252 cannot store (out is then unspecified).
bool Cp1252FromWide(const std::wstring& text, std::string& out);

std::wstring WideFromUtf8(const std::string& text);

// False when text is no valid UTF-16 (an unpaired surrogate; out is then unspecified).
bool Utf8FromWide(const std::wstring& text, std::string& out);

// The name the W functions take for a path of either form: a program path is Windows-1252, a
// host path UTF-8. A path that reaches the length where the system cuts names short (a folder
// name then has to leave room for a short file name) goes as its absolute "\\?\" form, which
// has no such limit.
std::wstring WidePath(const std::string& path, TPathForm form);
inline std::wstring WideHostPath(const std::string& hostPath) {
  return WidePath(hostPath, TPathForm::Host);
}

// The errno value closest to a Win32 error code (EIO for anything unknown).
int ErrnoFromWin32(unsigned long error);

// A FILETIME (100-nanosecond steps since 1601) as seconds since 1970, and back.
int64_t UnixFromFileTime(const FILETIME& time);
FILETIME FileTimeFromUnix(int64_t unixTime);

}  // namespace presetup
