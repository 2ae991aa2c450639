// Runs the PreSetup program in-process: a hand-assembled installer file on a temporary drive C,
// the scripted window system, and a system double with a fake clock and a recorded launcher.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "payload/payload_layout.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/process.h"
#include "stub/form1.h"
#include "tests/support/scripted_window_system.h"
#include "tests/support/temp_dir.h"

namespace presetup::testing {

// The ten strings of the example package, with the given sizes in slots 9 and 10.
inline TPayloadStrings QuillboxStrings(const std::string& setupSize, const std::string& dataSize) {
  return {"",
          "Can&cel",
          "Quillbox Setup will prepare the temporary files needed for installation.",
          "Setup needs to run on Win-32. Installation may fail!",
          "Starting Setup.",
          "Error decompressing temporary files. C:\\temp full or some files write protected.",
          "One moment please...",
          "Error during launching vek_s??.exe! Error-Code:_",
          "Preparing to run Quillbox Setup",
          setupSize,
          dataSize};
}

// An installer laid out byte by byte: an image of imageSize bytes, the separator, the ten
// strings, both blobs and the trailer (Q = P div 10, R = P mod 10).
inline std::vector<uint8_t> AssembleInstaller(size_t imageSize, const TPayloadStrings& strings,
                                              const std::vector<uint8_t>& setup,
                                              const std::vector<uint8_t>& data,
                                              uint8_t marker = 222) {
  std::vector<uint8_t> bytes(imageSize, 'x');
  bytes.push_back(0x00);
  for (size_t slot = 1; slot <= 10; ++slot) {
    bytes.push_back(static_cast<uint8_t>(strings[slot].size()));
    bytes.insert(bytes.end(), strings[slot].begin(), strings[slot].end());
  }
  bytes.insert(bytes.end(), setup.begin(), setup.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  const size_t q = imageSize / 10;
  bytes.push_back(static_cast<uint8_t>(q & 0xFF));
  bytes.push_back(static_cast<uint8_t>(q >> 8));
  bytes.push_back(static_cast<uint8_t>(imageSize % 10));
  bytes.push_back(marker);
  return bytes;
}

// The host as the program sees it: its own file, a clock that moves only while the program
// yields, and a launcher that records what it is asked to start.
class TFakeSystem : public TSystemServices {
 public:
  explicit TFakeSystem(TScriptedWindowSystem& ws) : ws_(ws) {
    ws_.OnIdle = [this] { Clock += Tick; };
  }

  std::string OwnFile;
  double Clock = 10 * 3600;  // seconds since midnight; may run past 86400
  double Tick = 0.25;        // per timed wait of a polling loop
  bool Host32 = true;
  int UsageTurns = 2;  // polls that answer "running" before the program has ended
  int UsagePolls = 0;

  std::string ModuleFileName() override { return OwnFile; }

  TTimeOfDay TimeOfDay() override {
    auto s = static_cast<long>(std::floor(Clock)) % 86400;
    return {static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)};
  }

  // Records the call and what C:\temp holds then; a missing program answers "file not found".
  uint16_t WinExec(const std::string& commandLine, uint16_t showMode) override {
    TTimeOfDay t = TimeOfDay();
    char at[16];
    std::snprintf(at, sizeof at, "%02d:%02d:%02d", t.Hours, t.Minutes, t.Seconds);
    ws_.Note("WinExec " + commandLine + " " + std::to_string(showMode) + " at " + at);
    ws_.Note("C:\\temp: " + TempListing());
    return FileExists(commandLine) ? kFirstInstance : kExecFileNotFound;
  }

  int GetModuleUsage(uint16_t) override { return ++UsagePolls <= UsageTurns ? 1 : 0; }

  // The started program's exit status, once it has ended.
  uint32_t SetupStatus = 0;
  bool GetExitStatus(uint16_t, uint32_t& status) override {
    status = SetupStatus;
    return UsagePolls > UsageTurns;
  }

  // The system's code behind a failed start, as a Windows host gives it.
  uint32_t SystemError = 0;
  uint32_t LastExecSystemError() override { return SystemError; }

  // The wait yields as a poll does, so that the clock moves.
  bool WaitForProgramOrInput(uint16_t, int) override { return false; }

  bool HostExportsGetVersionEx() override { return Host32; }

  // "name=size ..." of the files in C:\temp, in name order.
  static std::string TempListing() {
    std::string host;
    if (!MapPath("C:\\temp", host)) return "?";
    std::vector<std::string> entries;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(host, ec)) {
      std::string name = e.path().filename().string();
      entries.push_back(e.is_directory() ? name + "/" : name + "=" + std::to_string(e.file_size()));
    }
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const std::string& entry : entries) out += (out.empty() ? "" : " ") + entry;
    return out;
  }

 private:
  TScriptedWindowSystem& ws_;
};

// One run of the program. The installer file lies outside C:\temp; the working directory the
// program changes (its clean-up makes C:\ current) is restored afterwards.
class TStubRun {
 public:
  explicit TStubRun(const std::vector<uint8_t>& installer, std::vector<TScriptStep> script = {})
      : ws(std::move(script)), system(ws), app(ws) {
    drive.Write("installer.exe", installer);
    system.OwnFile = drive / "installer.exe";
    app.Title = "PreSetup";
    form = std::make_unique<TForm1>(app, system);
  }
  ~TStubRun() {
    form.reset();
    if (chdir(cwd_.c_str()) != 0) std::perror("chdir");
  }

  // Creates the form (FormCreate reads the payload) without running the message loop.
  void Create() { app.CreateForm(*form); }
  // The program entry: create, show, run the loop until terminated, destroy.
  void RunToEnd() {
    Create();
    app.Run();
    form.reset();
  }

  void WriteTemp(const std::string& name, const std::string& text) {
    drive.Write("temp/" + name, text);
  }
  bool TempExists(const std::string& name) const { return drive.Exists("temp/" + name); }
  std::vector<uint8_t> ReadTemp(const std::string& name) const {
    return drive.Read("temp/" + name);
  }
  // The log lines of one kind, e.g. every "Rectangle" or "MessageBox".
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : ws.Log)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }

  TempDir drive{true};
  TScriptedWindowSystem ws;
  TFakeSystem system;
  TApplication app;
  std::unique_ptr<TForm1> form;

 private:
  std::string cwd_ = std::filesystem::current_path().string();
};

inline std::string Fill(int right) {
  return "Rectangle(24, 45, " + std::to_string(right) + ", 60) pen clBlack brush clActiveCaption";
}
inline const std::string kFrame = "Rectangle(23, 45, 304, 60) pen clBlack brush clWhite";
inline const std::string kFullBar = "Rectangle(23, 45, 303, 60) pen clBlack brush clActiveCaption";

}  // namespace presetup::testing
