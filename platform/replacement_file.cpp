#include "platform/replacement_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/pending_files.h"

namespace presetup {
namespace {

// Everything up to and including the last separator: backslash, slash or colon in a program
// path, the host's separators in a host path.
std::string DirectoryOf(const std::string& path, TPathForm form) {
  size_t cut = path.find_last_of(form == TPathForm::Host ? kHostSeparators : "\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

TReplacementFile::TReplacementFile(const std::string& finalName, TPathForm form)
    : finalName_(finalName), form_(form) {
  int attributes = FileGetAttr(finalName, form);
  if (attributes >= 0 && (attributes & faDirectory))
    throw EFCreateError(SystemErrorText("Cannot create file", finalName, EISDIR));
  if (attributes >= 0 && (attributes & faReadOnly))
    throw EFCreateError("Cannot create file \"" + finalName + "\" (the file is read-only)");
  // A short name of its own: the final name may already use all the length a name can have.
  static std::mt19937_64 random{std::random_device{}()};
  const std::string directory = DirectoryOf(finalName, form);
  for (int attempt = 0;; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "~ps%08llx.tmp",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
    temporaryName_ = directory + name;
    // Remembered before it exists: a signal in between finds nothing to remove, never a file
    // left behind.
    std::string host;
    if (HostPathOf(temporaryName_, form, host)) pendingSlot_ = RememberPendingFile(host);
    try {
      stream_ = std::make_unique<TFileStream>(temporaryName_, TFileMode::fmCreateNew, form);
      break;
    } catch (const EFCreateError& failure) {
      ForgetPendingFile(pendingSlot_);
      pendingSlot_ = -1;
      if (attempt < 16 && FileExists(temporaryName_, form)) continue;  // taken: draw another name
      // The reason, told of the file the caller asked for.
      const size_t reason = failure.Message.rfind(" (");
      throw EFCreateError("Cannot create file \"" + finalName + "\"" +
                          (reason == std::string::npos ? "" : failure.Message.substr(reason)));
    }
  }
}

TReplacementFile::~TReplacementFile() {
  if (committed_) return;
  stream_.reset();
  DeleteFile(temporaryName_, form_);
  ForgetPendingFile(pendingSlot_);
}

void TReplacementFile::Commit() {
  stream_.reset();
  if (int err = RenameFile(temporaryName_, finalName_, form_)) {
    if (err == EACCES && (FileGetAttr(finalName_, form_) & faReadOnly))
      throw EFCreateError("Cannot create file \"" + finalName_ + "\" (the file is read-only)");
    throw EFCreateError(SystemErrorText("Cannot create file", finalName_, err));
  }
  committed_ = true;
  ForgetPendingFile(pendingSlot_);
}

}  // namespace presetup
