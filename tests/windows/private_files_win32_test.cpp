// C:\temp kept out of reach of other users, run under Windows or Wine: the protected access list
// of the directory and of the files written in it (read back from the file system), the held
// directory, links refused, deletion of the name itself, and the file held for the launch.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/private_files.h"
#include "platform/stream.h"
#include "tests/support/temp_dir.h"

// After our headers: <windows.h> defines macros named like some of our constants.
#include <windows.h>
// After <windows.h>, which they build on.
#include <sddl.h>
#include <winioctl.h>
#undef DeleteFile

namespace presetup {
namespace {

using testing::Native;
using testing::TempDir;

std::wstring Wide(const std::string& path) {
  return std::filesystem::path(path).wstring();
}

void WriteFile(const std::string& path, const std::string& text) {
  TFileStream out(path, TFileMode::fmCreate);
  out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string out = text;
  LocalFree(text);
  return out;
}

std::string CurrentUserSidText() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "?";
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<uint8_t> buffer(size);
  std::string out = "?";
  if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
    out = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
  CloseHandle(token);
  return out;
}

// An access list as "protected? sid:mask:flags ..." for comparison.
std::string Describe(PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
    return "unreadable";
  if (!present || !dacl) return "no list";
  std::string out = (control & SE_DACL_PROTECTED) ? "protected" : "inheriting";
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return out + " ?";
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    char part[64];
    std::snprintf(part, sizeof part, ":%lx:%x", static_cast<unsigned long>(allowed->Mask),
                  allowed->Header.AceFlags);
    out += " " + SidText(const_cast<DWORD*>(&allowed->SidStart)) + part;
  }
  return out;
}

std::string Expected(bool directory) {
  const char* flags = directory ? ":3" : ":0";  // OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE
  char full[16], read[16];
  std::snprintf(full, sizeof full, ":%lx", static_cast<unsigned long>(FILE_ALL_ACCESS));
  std::snprintf(read, sizeof read, ":%lx",
                static_cast<unsigned long>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE));
  return std::string("protected") + " S-1-5-18" + full + flags + " S-1-5-32-544" + full + flags +
         " " + CurrentUserSidText() + full + flags + " S-1-1-0" + read + flags;
}

// The access list the file system keeps for path, described; "" when it keeps none we can read.
std::string StoredList(const std::string& path) {
  DWORD size = 0;
  GetFileSecurityW(Wide(path).c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<uint8_t> buffer(size);
  if (size == 0 ||
      !GetFileSecurityW(Wide(path).c_str(), DACL_SECURITY_INFORMATION, buffer.data(), size, &size))
    return "";
  return Describe(buffer.data());
}

// Whether an account besides SYSTEM, the administrators and the current user may write to what
// path names, as its stored list says.
bool OthersMayWriteByList(const std::string& path) {
  DWORD size = 0;
  GetFileSecurityW(Wide(path).c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<uint8_t> buffer(size);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (size == 0 ||
      !GetFileSecurityW(Wide(path).c_str(), DACL_SECURITY_INFORMATION, buffer.data(), size,
                        &size) ||
      !GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted) || !present || !dacl)
    return true;
  const std::string user = CurrentUserSidText();
  constexpr DWORD kWriting = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE |
                             WRITE_DAC | WRITE_OWNER | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return true;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || !(allowed->Mask & kWriting) ||
        (allowed->Header.AceFlags & INHERIT_ONLY_ACE))
      continue;
    const std::string sid = SidText(const_cast<DWORD*>(&allowed->SidStart));
    if (sid != "S-1-5-18" && sid != "S-1-5-32-544" && sid != user) return true;
  }
  return false;
}

// Wine keeps no security descriptor: it turns one into the file's POSIX mode bits and makes a
// list up from them when asked (SYSTEM and the owner, everyone by the other bits). What it can
// show is whether others may write; the exact list only a Windows file system keeps.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Sets the access list of what path names from its text form.
bool GiveList(const std::string& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return false;
  const bool given = SetFileSecurityW(Wide(path).c_str(), DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  return given;
}

TEST(Win32PrivateFiles, TheDescriptorGivesOthersOnlyReadAndRun) {
  for (bool directory : {true, false}) {
    std::vector<uint8_t> descriptor = PrivateSecurityDescriptor(directory);
    ASSERT_FALSE(descriptor.empty());
    ASSERT_TRUE(IsValidSecurityDescriptor(descriptor.data()));
    EXPECT_EQ(Describe(descriptor.data()), Expected(directory)) << directory;
  }
}

TEST(Win32PrivateFiles, TheCreatedDirectoryAndItsFilesCarryTheProtectedList) {
  TempDir dir;
  const std::string temp = Native(dir, "temp");
  TPrivateDirectory held;
  std::string reason;
  ASSERT_EQ(held.Open(temp, reason), TPrivateDirectory::TResult::Held) << reason;
  EXPECT_TRUE(held.Created());
  EXPECT_FALSE(held.OthersMayWrite());
  // Written the ways the stub writes: a plain creation, a replacement, and over an old file.
  const std::string written = temp + "\\vek.dat";
  WriteFile(written, "archive");
  WriteFile(temp + "\\old.txt", "old");
  WriteFile(temp + "\\old.txt", "new");
  for (const std::string& path : {temp, written, temp + "\\old.txt"})
    EXPECT_FALSE(OthersMayWriteByList(path)) << path << ": " << StoredList(path);
  if (UnderWine()) return;
  EXPECT_EQ(StoredList(temp), Expected(true));
  EXPECT_EQ(StoredList(written), Expected(false));
  EXPECT_EQ(StoredList(temp + "\\old.txt"), Expected(false));
}

TEST(Win32PrivateFiles, AFileThatWasThereGetsTheProtectedListWhenReplaced) {
  TempDir dir;
  const std::string path = Native(dir, "setup.inf");
  // Everyone may do anything with it, as a file another user left behind.
  WriteFile(path, "left");
  ASSERT_TRUE(GiveList(path, L"D:P(A;;FA;;;WD)"));
  if (!OthersMayWriteByList(path) && UnderWine())
    GTEST_SKIP() << "Wine keeps no list that lets others write: " << StoredList(path);
  ASSERT_TRUE(OthersMayWriteByList(path)) << StoredList(path);
  WriteFile(path, "replaced");
  EXPECT_FALSE(OthersMayWriteByList(path)) << StoredList(path);
  if (!UnderWine()) {
    EXPECT_EQ(StoredList(path), Expected(false));
  }
}

TEST(Win32PrivateFiles, AHeldDirectoryCannotBeRemovedOrRenamed) {
  TempDir dir;
  const std::string temp = Native(dir, "temp");
  TPrivateDirectory held;
  std::string reason;
  ASSERT_EQ(held.Open(temp, reason), TPrivateDirectory::TResult::Held) << reason;
  EXPECT_FALSE(RemoveDirectoryW(Wide(temp).c_str()));
  EXPECT_FALSE(MoveFileW(Wide(temp).c_str(), Wide(Native(dir, "moved")).c_str()));
  WriteFile(temp + "\\inside.txt", "x");  // what is inside stays writable
  EXPECT_TRUE(DeleteFile(temp + "\\inside.txt"));
  held.Close();
  EXPECT_TRUE(RemoveDirectoryW(Wide(temp).c_str()));
}

TEST(Win32PrivateFiles, ADirectoryOthersMayWriteInIsTold) {
  TempDir dir;
  // Wine keeps of a list only what the mode bits can say: the entries for everyone.
  const struct {
    const wchar_t* sddl;
    const char* other;  // the account the case is about
    bool othersMayWrite;
  } cases[] = {
      {L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)", "S-1-1-0", true},
      {L"D:P(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;WD)", "S-1-1-0", false},  // read and run
      {L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)", "S-1-5-11", true},  // modify
      {L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;FA;;;WD)", "S-1-1-0", false},      // new ones
      {L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x2;;;BU)", "S-1-5-32-545", true},  // add a file
  };
  int n = 0;
  int shown = 0;
  for (const auto& c : cases) {
    const std::string path = Native(dir, "d" + std::to_string(n++));
    ASSERT_TRUE(CreateDirectoryW(Wide(path).c_str(), nullptr));
    ASSERT_TRUE(GiveList(path, c.sddl));
    const std::string stored = StoredList(path);
    if (stored.find(c.other) == std::string::npos ||
        OthersMayWriteByList(path) != c.othersMayWrite) {
      EXPECT_TRUE(UnderWine()) << stored;
      continue;  // not kept here
    }
    ++shown;
    TPrivateDirectory held;
    std::string reason;
    ASSERT_EQ(held.Open(path, reason), TPrivateDirectory::TResult::Held) << reason;
    EXPECT_FALSE(held.Created());
    EXPECT_EQ(held.OthersMayWrite(), c.othersMayWrite) << n << ": " << stored;
  }
  EXPECT_GE(shown, 2);
}

// A junction (mount point) from link to target, where the file system lets us make one.
bool MakeJunction(const std::string& link, const std::string& target) {
  if (!CreateDirectoryW(Wide(link).c_str(), nullptr)) return false;
  HANDLE h = CreateFileW(Wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + Wide(target);
  const std::wstring print = Wide(target);
  std::vector<uint8_t> buffer(8 + 8 + (substitute.size() + print.size() + 2) * 2);
  auto put16 = [&](size_t at, size_t value) {
    buffer[at] = static_cast<uint8_t>(value);
    buffer[at + 1] = static_cast<uint8_t>(value >> 8);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, 4);
  put16(4, buffer.size() - 8);             // data length
  put16(8, 0);                             // substitute name offset
  put16(10, substitute.size() * 2);        // its length
  put16(12, (substitute.size() + 1) * 2);  // print name offset
  put16(14, print.size() * 2);             // its length
  std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * 2);
  std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * 2, print.c_str(),
              (print.size() + 1) * 2);
  DWORD returned = 0;
  const bool made =
      DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                      nullptr, 0, &returned, nullptr) != 0;
  CloseHandle(h);
  if (!made) RemoveDirectoryW(Wide(link).c_str());
  return made;
}

TEST(Win32PrivateFiles, AJunctionIsRefusedAndNothingIsDeletedThroughIt) {
  TempDir dir;
  TempDir victim;
  WriteFile(Native(victim, "precious.txt"), "keep");
  const std::string link = Native(dir, "temp");
  if (!MakeJunction(link, victim.Path()))
    GTEST_SKIP() << "no junctions here (FSCTL_SET_REPARSE_POINT failed: " << GetLastError() << ")";
  ASSERT_TRUE(std::filesystem::exists(victim.Path() + "/precious.txt"));
  // The expansion's check of the names below its target sees it in a backslash path.
  EXPECT_EQ(FindLinkBelow(dir.Path() + "\\", link + "\\vek_s32.exe"), link);
  TPrivateDirectory held;
  std::string reason;
  EXPECT_EQ(held.Open(link, reason), TPrivateDirectory::TResult::IsLink);
  EXPECT_FALSE(held.Held());
  EXPECT_NE(reason.find("link"), std::string::npos) << reason;
  // The link itself is no file to delete or replace.
  EXPECT_FALSE(DeleteFile(link));
  EXPECT_THROW(WriteFile(link, "x"), EFCreateError);
  EXPECT_TRUE(std::filesystem::exists(victim.Path() + "/precious.txt"));
  RemoveDirectoryW(Wide(link).c_str());
}

TEST(Win32PrivateFiles, DeletionRemovesTheNameAndHonoursReadOnly) {
  TempDir dir;
  const std::string plain = Native(dir, "plain.txt");
  WriteFile(plain, "x");
  EXPECT_TRUE(DeleteFile(plain));
  EXPECT_FALSE(FileExists(plain));
  EXPECT_FALSE(DeleteFile(plain));  // gone
  const std::string readOnly = Native(dir, "ro.txt");
  WriteFile(readOnly, "x");
  ASSERT_EQ(FileSetAttr(readOnly, faReadOnly), 0);
  EXPECT_FALSE(DeleteFile(readOnly));
  EXPECT_TRUE(FileExists(readOnly));
  // Open elsewhere without delete sharing: not deleted, as DeleteFileW would not.
  const std::string busy = Native(dir, "busy.txt");
  WriteFile(busy, "x");
  HANDLE h = CreateFileW(Wide(busy).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFile(busy));
  CloseHandle(h);
  EXPECT_TRUE(FileExists(busy));
  EXPECT_TRUE(DeleteFile(busy));
}

TEST(Win32PrivateFiles, AHeldFileCannotBeChangedAndMustHaveOneName) {
  TempDir dir;
  const std::string program = Native(dir, "vek_s32.exe");
  WriteFile(program, "MZ program");
  THeldFile held;
  ASSERT_EQ(held.Open(program), 0);
  // Nobody may write, rename or delete it now; reading stays possible.
  EXPECT_EQ(CreateFileW(Wide(program).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(Wide(program).c_str()));
  EXPECT_FALSE(MoveFileW(Wide(program).c_str(), Wide(Native(dir, "other.exe")).c_str()));
  HANDLE reader =
      CreateFileW(Wide(program).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  char bytes[16] = {};
  EXPECT_EQ(held.Read(bytes, sizeof bytes), 10);
  EXPECT_EQ(std::string(bytes, 10), "MZ program");
  held.Close();

  EXPECT_EQ(held.Open(Native(dir, "missing.exe")), ENOENT);
  EXPECT_EQ(held.Open(dir.Path()), EISDIR);
  ASSERT_TRUE(
      CreateHardLinkW(Wide(Native(dir, "second.exe")).c_str(), Wide(program).c_str(), nullptr));
  EXPECT_EQ(held.Open(program), EMLINK);
  EXPECT_FALSE(held.Held());
}

}  // namespace
}  // namespace presetup
