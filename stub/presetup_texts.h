// The program's own texts and file names, each in one place.
#pragma once

#include <string>

#include "payload/payload_layout.h"

namespace presetup {

constexpr const char* kApplicationTitle = "PreSetup";

// The dialog as its form resource defines it.
constexpr const char* kFormCaption = "PreSetup";
constexpr const char* kOkCaption = "O&k";
constexpr const char* kCancelCaptionResource = "Abbr";

// Files in the temporary directory, the archives and setup programs under the payload's names.
constexpr const char* kTempDir = "C:\\temp";
constexpr const char* kTargetPath = "c:\\temp\\";
inline const std::string kSetupArchiveFile = std::string(kTempDir) + "\\" + kSetupArchiveName;
inline const std::string kDataArchiveFile = std::string(kTempDir) + "\\" + kDataArchiveName;
constexpr const char* kBatchFile = "C:\\temp\\veksetup.bat";
inline const std::string kSetupProgram16 = std::string(kTempDir) + "\\" + kSetupProgram16Name;
inline const std::string kSetupProgram32 = std::string(kTempDir) + "\\" + kSetupProgram32Name;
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
