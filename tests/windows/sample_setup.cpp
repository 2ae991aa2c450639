// The setup program of the sample product for the installer test under Wine (vek_s32.exe): it
// notes where it runs, what it got and which of the product's files it finds beside itself, takes
// a moment as a real setup would, and leaves the note in C:\temp\quillbox-setup.log (a file the
// stub's clean-up keeps). A GUI program, so that no console window appears. With
// QUILLBOX_SETUP_EXIT_CODE set it ends with that code, as a setup program that crashed would.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring Directory() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir = path;
  return dir.substr(0, dir.find_last_of(L'\\'));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  const std::wstring here = Directory();
  FILE* note = _wfopen((here + L"\\quillbox-setup.log").c_str(), L"w");
  if (!note) return 3;
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  std::fwprintf(note, L"started\ndirectory: %ls\nprogram: %ls\narguments: %ls\n", cwd, here.c_str(),
                commandLine);
  for (const wchar_t* name : {L"setup.inf", L"veklst.dat", L"vek.txt", L"vek0.bmp", L"zdata1.dsk"})
    if (GetFileAttributesW((here + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES)
      std::fwprintf(note, L"found: %ls\n", name);
  std::fflush(note);
  Sleep(1000);
  std::fwprintf(note, L"finished\n");
  std::fclose(note);
  if (const wchar_t* code = _wgetenv(L"QUILLBOX_SETUP_EXIT_CODE"))
    ExitProcess(static_cast<UINT>(wcstoul(code, nullptr, 0)));
  return 0;
}
