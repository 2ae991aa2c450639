// A file written under a temporary name in its final directory and renamed over its final name
// only once it is complete, so that a reader never sees it half written and a failure never
// replaces a good file with a bad one.
#pragma once

#include <memory>
#include <string>

#include "platform/stream.h"

namespace presetup {

class TReplacementFile {
 public:
  // Checks that finalName could be replaced (not a directory, not read-only; EFCreateError
  // otherwise) and creates the temporary file beside it (EFCreateError when it cannot). The
  // name is read in the given form (see dos_path.h).
  explicit TReplacementFile(const std::string& finalName, TPathForm form = TPathForm::Program);
  TReplacementFile(const TReplacementFile&) = delete;
  TReplacementFile& operator=(const TReplacementFile&) = delete;
  // Unless committed, the temporary file is closed and removed.
  ~TReplacementFile();

  TFileStream& Stream() { return *stream_; }
  const std::string& TemporaryName() const { return temporaryName_; }

  // Closes the file and renames it over the final name; EFCreateError when that fails (the
  // temporary file is then removed).
  void Commit();

 private:
  std::string finalName_;
  std::string temporaryName_;
  TPathForm form_;
  std::unique_ptr<TFileStream> stream_;
  int pendingSlot_ = -1;
  bool committed_ = false;
};

}  // namespace presetup
