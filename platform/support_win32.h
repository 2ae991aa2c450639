// What the Win32 implementations share: Windows-1252 names and texts to and from the UTF-16 of
// the system's W functions, the system's error codes as errno values, and file times.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace presetup {

std::wstring WideFromCp1252(const std::string& text);

// False when text holds a character that Windows-1252 cannot store (out is then unspecified).
bool Cp1252FromWide(const std::wstring& text, std::string& out);

// The errno value closest to a Win32 error code (EIO for anything unknown).
int ErrnoFromWin32(unsigned long error);

// A FILETIME (100-nanosecond steps since 1601) as seconds since 1970, and back.
int64_t UnixFromFileTime(const FILETIME& time);
FILETIME FileTimeFromUnix(int64_t unixTime);

}  // namespace presetup
