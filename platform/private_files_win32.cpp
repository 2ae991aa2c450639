#include "platform/private_files.h"

#include <windows.h>

#include <cerrno>

#include "platform/support_win32.h"

namespace presetup {
namespace {

using TSid = std::vector<uint8_t>;

PSID SidOf(const TSid& sid) {
  return const_cast<uint8_t*>(sid.data());
}

TSid WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  TSid sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return TSid();
  sid.resize(size);
  return sid;
}

// The user the process runs as (the token's user: SYSTEM for a service).
TSid CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return TSid();
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<uint8_t> buffer(size);
  TSid sid;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    sid.resize(GetLengthSid(user));
    CopySid(static_cast<DWORD>(sid.size()), sid.data(), user);
  }
  CloseHandle(token);
  return sid;
}

// The accounts that may change what the stub writes: SYSTEM, the administrators, the user.
std::vector<TSid> TrustedSids() {
  return {WellKnownSid(WinLocalSystemSid), WellKnownSid(WinBuiltinAdministratorsSid),
          CurrentUserSid()};
}

bool IsTrusted(PSID sid, const std::vector<TSid>& trusted) {
  for (const TSid& t : trusted)
    if (!t.empty() && IsValidSid(sid) && EqualSid(sid, SidOf(t))) return true;
  return false;
}

// Any right that lets its holder put, change or remove something in a directory, or change who
// may.
constexpr DWORD kWritingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                 FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | DELETE | WRITE_DAC |
                                 WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Whether the access list of the open directory lets anyone but the trusted accounts write in it.
// Deny entries are not weighed: an allowing entry for another account counts.
bool OthersMayWriteIn(HANDLE directory) {
  DWORD size = 0;
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  GetKernelObjectSecurity(directory, what, nullptr, 0, &size);
  std::vector<uint8_t> buffer(size);
  if (size == 0 || !GetKernelObjectSecurity(directory, what, buffer.data(), size, &size))
    return true;  // what cannot be read cannot be trusted
  auto* descriptor = static_cast<PSECURITY_DESCRIPTOR>(buffer.data());
  const std::vector<TSid> trusted = TrustedSids();
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  // The owner may always change the access list.
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner ||
      !IsTrusted(owner, trusted))
    return true;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return true;
  if (!present || !dacl) return true;  // no list: everyone may do everything
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return true;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;  // applies to new entries only
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kWritingRights) == 0) continue;
    if (!IsTrusted(const_cast<DWORD*>(&allowed->SidStart), trusted)) return true;
  }
  return false;
}

// Whether the volume of the open directory keeps access lists at all (FAT does not).
bool VolumeKeepsAccessLists(HANDLE directory) {
  DWORD flags = 0;
  if (!GetVolumeInformationByHandleW(directory, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    return false;
  return (flags & FILE_PERSISTENT_ACLS) != 0;
}

}  // namespace

std::vector<uint8_t> PrivateSecurityDescriptor(bool forDirectory) {
  const std::vector<TSid> full = TrustedSids();
  const TSid everyone = WellKnownSid(WinWorldSid);
  DWORD aclSize = sizeof(ACL);
  for (const TSid& sid : full) aclSize += sizeof(ACCESS_ALLOWED_ACE) + sid.size();
  aclSize += sizeof(ACCESS_ALLOWED_ACE) + everyone.size();
  std::vector<uint8_t> acl(aclSize);
  auto* list = reinterpret_cast<PACL>(acl.data());
  if (!InitializeAcl(list, aclSize, ACL_REVISION)) return {};
  // A directory hands the same list down to what is created in it (by the setup program too).
  const DWORD inherit = forDirectory ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
  for (const TSid& sid : full)
    if (sid.empty() ||
        !AddAccessAllowedAceEx(list, ACL_REVISION, inherit, FILE_ALL_ACCESS, SidOf(sid)))
      return {};
  if (everyone.empty() ||
      !AddAccessAllowedAceEx(list, ACL_REVISION, inherit, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE,
                             SidOf(everyone)))
    return {};
  SECURITY_DESCRIPTOR absolute{};
  if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&absolute, TRUE, list, FALSE) ||
      // Protected: nothing is inherited from C:\, where every signed-in user may change things.
      !SetSecurityDescriptorControl(&absolute, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return {};
  DWORD size = 0;
  MakeSelfRelativeSD(&absolute, nullptr, &size);
  std::vector<uint8_t> relative(size);
  if (size == 0 || !MakeSelfRelativeSD(&absolute, relative.data(), &size)) return {};
  return relative;
}

bool ProcessIsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return true;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  bool elevated = false;
  if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) {
    elevated = elevation.TokenIsElevated != 0;
  } else {
    // Before elevation existed, an administrator's token had every right.
    TSid admins = WellKnownSid(WinBuiltinAdministratorsSid);
    BOOL member = FALSE;
    elevated = admins.empty() || !CheckTokenMembership(nullptr, SidOf(admins), &member) || member;
  }
  CloseHandle(token);
  return elevated;
}

TPrivateDirectory::~TPrivateDirectory() {
  Close();
}

void TPrivateDirectory::Close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

TPrivateDirectory::TResult TPrivateDirectory::Open(const std::string& programPath,
                                                   std::string& reason) {
  Close();
  created_ = false;
  othersMayWrite_ = false;
  const std::wstring wide = WideFromCp1252(programPath);
  std::vector<uint8_t> descriptor = PrivateSecurityDescriptor(true);
  if (descriptor.empty()) {
    reason = "cannot build the access list for " + programPath;
    return TResult::Unusable;
  }
  SECURITY_ATTRIBUTES security{sizeof security, descriptor.data(), FALSE};
  if (CreateDirectoryW(wide.c_str(), &security)) {
    created_ = true;
  } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
    reason = "cannot create " + programPath + " (" +
             std::to_string(static_cast<unsigned long>(GetLastError())) + ")";
    return TResult::Unusable;
  }
  // The name is asked as well as the handle: Wine follows a POSIX symbolic link even when asked
  // not to, and tells of it only by name.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    reason = programPath + " is a link (junction or symbolic link)";
    return TResult::IsLink;
  }
  // No delete sharing: while it is held, nobody can remove or rename it, nor put a link in its
  // place. (The listing right makes the handle count in the sharing checks; one with attribute
  // and security rights only would not.)
  HANDLE h = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reason = "cannot open " + programPath + " (" +
             std::to_string(static_cast<unsigned long>(GetLastError())) + ")";
    return TResult::Unusable;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    CloseHandle(h);
    reason = "cannot examine " + programPath;
    return TResult::Unusable;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    CloseHandle(h);
    reason = programPath + " is a link (junction or symbolic link)";
    return TResult::IsLink;
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    reason = programPath + " is not a directory";
    return TResult::Unusable;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  othersMayWrite_ = !VolumeKeepsAccessLists(h) || OthersMayWriteIn(h);
  return TResult::Held;
}

int THeldFile::Open(const std::string& programPath) {
  Close();
  const std::wstring wide = WideFromCp1252(programPath);
  const DWORD named = GetFileAttributesW(wide.c_str());  // see TPrivateDirectory::Open
  if (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT)) return ELOOP;
  // Shared for reading only: nobody may write, rename or delete it while it is held, and the
  // system may still read it to start it.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ENOENT;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return EISDIR;
    return ErrnoFromWin32(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  int result = 0;
  if (!GetFileInformationByHandle(h, &info))
    result = ErrnoFromWin32(GetLastError());
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    result = ELOOP;
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    result = EISDIR;
  else if (info.nNumberOfLinks != 1)
    result = EMLINK;
  if (result != 0) {
    CloseHandle(h);
    return result;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  return 0;
}

int64_t THeldFile::Read(void* buffer, int64_t count) {
  DWORD got = 0;
  const auto want = static_cast<DWORD>(count < (1 << 30) ? count : (1 << 30));
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) return -1;
  return got;
}

void THeldFile::Close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

}  // namespace presetup
