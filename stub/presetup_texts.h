// The program's own texts and file names, each in one place.
#pragma once

namespace presetup {

constexpr const char* kApplicationTitle = "PreSetup";

// The dialog as its form resource defines it.
constexpr const char* kFormCaption = "PreSetup";
constexpr const char* kOkCaption = "O&k";
constexpr const char* kCancelCaptionResource = "Abbr";

// Files in the temporary directory.
constexpr const char* kTempDir = "C:\\temp";
constexpr const char* kTargetPath = "c:\\temp\\";
constexpr const char* kSetupArchiveFile = "C:\\temp\\vek.dat";
constexpr const char* kDataArchiveFile = "C:\\temp\\zdata1.dsk";
// The data archive's own name, for --extract.
constexpr const char* kBatchFile = "C:\\temp\\veksetup.bat";
constexpr const char* kSetupProgram16 = "C:\\temp\\vek_s16.exe";
constexpr const char* kSetupProgram32 = "C:\\temp\\vek_s32.exe";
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
