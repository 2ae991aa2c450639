// A temporary directory for one test, removed afterwards, optionally serving as the root of
// drive C (PRESETUP_DRIVE_C) for the test's duration.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace presetup::testing {

// The process environment, on either kind of host.
inline void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

inline void UnsetEnvironment(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

class TempDir {
 public:
  explicit TempDir(bool asDriveC = false) {
    std::random_device random;
    for (;;) {  // a new name of our own, as mkdtemp would make it
      auto candidate =
          std::filesystem::temp_directory_path() / ("presetup-test-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) {
        path_ = candidate.string();
        break;
      }
    }
    if (asDriveC) {
      const char* old = getenv("PRESETUP_DRIVE_C");
      hadOld_ = old != nullptr;
      if (old) old_ = old;
      SetEnvironment("PRESETUP_DRIVE_C", path_.c_str());
      isDrive_ = true;
    }
  }
  ~TempDir() {
    if (isDrive_) {
      if (hadOld_)
        SetEnvironment("PRESETUP_DRIVE_C", old_.c_str());
      else
        UnsetEnvironment("PRESETUP_DRIVE_C");
    }
    std::error_code ec;
    // Read-only files and directories left by a test must not stop the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path());
    std::ofstream out(*this / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void Write(const std::string& name, const std::string& text) const {
    Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::vector<uint8_t> Read(const std::string& name) const { return ReadFile(*this / name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(*this / name); }

  // Every file below the directory (not the directories), relative and sorted: what a test left
  // behind, temporary files included.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_))
      if (!e.is_directory()) files.push_back(std::filesystem::relative(e.path(), path_).string());
    std::sort(files.begin(), files.end());
    return files;
  }

  static std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
  std::string old_;
  bool hadOld_ = false;
  bool isDrive_ = false;
};

// The path of name in dir as Windows writes it, with backslashes: a program path for the Win32
// tests.
inline std::string Native(const TempDir& dir, const std::string& name) {
  std::string path = dir.Path() + "\\" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace presetup::testing
