// The program's own texts and file names, each in one place.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "payload/payload_layout.h"

namespace presetup {

constexpr const char* kApplicationTitle = "PreSetup";

// The dialog as its form resource defines it.
constexpr const char* kFormCaption = "PreSetup";
constexpr const char* kOkCaption = "O&k";
constexpr const char* kCancelCaptionResource = "Abbr";

// Files in the temporary directory, the archives and setup programs under the payload's names.
inline constexpr char kTempDir[] = "C:\\temp";
constexpr const char* kTargetPath = "c:\\temp\\";

// kTempDir, a backslash and a name, joined when compiling: the stub is built for size, and a
// string built at start-up costs its initialisation code in every file that includes this one.
template <size_t N>
constexpr std::array<char, sizeof kTempDir + N> InTempDir(const char (&name)[N]) {
  std::array<char, sizeof kTempDir + N> path{};
  size_t at = 0;
  for (size_t i = 0; i + 1 < sizeof kTempDir; ++i) path[at++] = kTempDir[i];
  path[at++] = '\\';
  for (size_t i = 0; i < N; ++i) path[at++] = name[i];
  return path;
}
inline constexpr auto kSetupArchivePath = InTempDir(kSetupArchiveName);
inline constexpr auto kDataArchivePath = InTempDir(kDataArchiveName);
inline constexpr auto kSetupProgram16Path = InTempDir(kSetupProgram16Name);
inline constexpr auto kSetupProgram32Path = InTempDir(kSetupProgram32Name);
inline constexpr const char* kSetupArchiveFile = kSetupArchivePath.data();
inline constexpr const char* kDataArchiveFile = kDataArchivePath.data();
constexpr const char* kBatchFile = "C:\\temp\\veksetup.bat";
inline constexpr const char* kSetupProgram16 = kSetupProgram16Path.data();
inline constexpr const char* kSetupProgram32 = kSetupProgram32Path.data();
static_assert(std::string_view(kSetupProgram32Path.data()) == "C:\\temp\\vek_s32.exe");
constexpr const char* kDriveRoot = "C:\\";

// Message boxes.
constexpr const char* kCaptionSetup = "Setup";
constexpr const char* kCaptionInvalidFile = "Invalid file";
constexpr const char* kTextFileCorrupted = "File corrupted! Try download again!";
constexpr const char* kTextAnotherInstaller =
    "Another installer is running. Start this one again when it has finished.";
constexpr const char* kTextSharedTemp =
    "Other users of this computer may change files in C:\\temp, and this installer runs with "
    "administrator rights: they could replace the setup program it starts. Remove their right to "
    "write in C:\\temp, or start the installer again with --accept-shared-temp to accept the "
    "risk for this run.";

}  // namespace presetup
