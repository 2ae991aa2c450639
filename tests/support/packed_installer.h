// Installers packed from the built stub and a payload laid out in the test, to be run as real
// processes; and a setup program for them that notes that it ran.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/archive_bytes.h"
#include "tests/support/stub_fixture.h"
#include "tests/support/temp_dir.h"

namespace presetup::testing {

// A setup archive of stored entries.
inline std::vector<uint8_t> StoredArchive(
    const std::vector<std::pair<std::string, std::string>>& files) {
  Longint total = 0;
  for (const auto& f : files) total += static_cast<Longint>(f.second.size());
  ArchiveBytes archive;
  archive.Header("NON", total);
  for (const auto& f : files) {
    ArchiveBytes::Entry entry;
    entry.name = f.first;
    entry.data.assign(f.second.begin(), f.second.end());
    archive.Add(entry);
  }
  return archive.Bytes();
}

// The built stub with the given archives behind it, written as dir/name and made executable.
// Empty strings carry the example texts and the archives' true sizes.
inline std::string PackBytes(const TempDir& dir, const std::string& name,
                             const std::vector<uint8_t>& setup, const std::vector<uint8_t>& data,
                             TPayloadStrings strings = {}) {
  if (strings[1].empty())
    strings = QuillboxStrings(std::to_string(setup.size()), std::to_string(data.size()));
  const std::vector<uint8_t> stub = TempDir::ReadFile(PRESETUP_STUB);
  std::vector<uint8_t> bytes = AssembleInstaller(stub.size(), strings, setup, data);
  std::copy(stub.begin(), stub.end(), bytes.begin());
  dir.Write(name, bytes);
  chmod((dir / name).c_str(), 0755);
  return dir / name;
}

// The same with a setup archive of stored entries and 100 bytes of data archive.
inline std::string PackInstaller(const TempDir& dir, const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& files,
                                 TPayloadStrings strings = {}) {
  return PackBytes(dir, name, StoredArchive(files), std::vector<uint8_t>(100, 0x5A), strings);
}

// A setup program that notes where it started, waits for a file if told to, and exits with the
// status it is told.
inline const std::string kTestSetup =
    "#!/bin/sh\n"
    "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
    "pwd > \"$here/../setup-ran\"\n"
    "if [ -n \"${SETUP_WAIT_FOR:-}\" ]; then\n"
    "  i=0\n"
    "  while [ ! -f \"$SETUP_WAIT_FOR\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done\n"
    "fi\n"
    "exit \"${SETUP_STATUS:-0}\"\n";

}  // namespace presetup::testing
