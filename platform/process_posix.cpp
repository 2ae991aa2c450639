#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos_path.h"

extern char** environ;

namespace presetup {
namespace {

struct TStarted {
  pid_t Pid;
  bool Ended;
  int Status;  // -1 when its end was not observed
};

// Started programs, indexed by instance handle - kFirstInstance.
std::vector<TStarted>& Started() {
  static std::vector<TStarted> started;
  return started;
}

TStarted* StartedProgram(uint16_t instance) {
  std::vector<TStarted>& started = Started();
  if (instance < kFirstInstance) return nullptr;
  const size_t index = static_cast<size_t>(instance - kFirstInstance);
  return index < started.size() ? &started[index] : nullptr;
}

std::vector<std::string> SplitWords(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  for (char c : commandLine) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

uint16_t CodeForErrno(int err) {
  switch (err) {
    case ENOENT:
      return kExecFileNotFound;
    case ENOTDIR:
      return kExecPathNotFound;
    case EACCES:
    case EPERM:
      return kExecAccessDenied;
    case ENOMEM:
    case EAGAIN:
      return kExecOutOfMemory;
    case ENOEXEC:
      return kExecBadFormat;
    default:
      return kExecOutOfResources;
  }
}

// A missing file in an existing directory is "file not found"; a missing directory on the way is
// "path not found".
uint16_t MissingFileCode(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : hostPath.substr(0, slash == 0 ? 1 : slash);
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kExecFileNotFound : kExecPathNotFound;
}

// The first executable file named `name` in the absolute directories of PATH, or "". A relative
// entry ("." or "bin") would pick the program up from wherever the stub happens to run.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(start, colon - start);
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate = dir + "/" + name;
      struct stat st {};
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = colon + 1;
  }
  return "";
}

// The caller's environment with every mapped drive's root spelled out, so that a program using
// the same mapping finds the same files even where the caller relied on a default.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "PRESETUP_DRIVE_", 15) != 0) env.emplace_back(*e);
  for (const TMappedDrive& drive : MappedDrives())
    env.push_back(std::string("PRESETUP_DRIVE_") + drive.Letter + "=" + drive.Root);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

uint16_t WinExec(const std::string& commandLine, uint16_t /*showMode*/) {
  std::vector<std::string> words = SplitWords(commandLine);
  if (words.empty()) return kExecFileNotFound;
  std::string host;
  if (!MapPath(words[0], host)) return kExecPathNotFound;
  struct stat st {};
  if (stat(host.c_str(), &st) != 0)
    return errno == ENOENT ? MissingFileCode(host) : CodeForErrno(errno);
  if (!S_ISREG(st.st_mode)) return kExecAccessDenied;

  unsigned char magic[4] = {};
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CodeForErrno(errno);
  ssize_t got = read(fd, magic, sizeof magic);
  close(fd);

  std::vector<std::string> argv;
  std::string program;
  if (got >= 2 && magic[0] == 'M' && magic[1] == 'Z') {
    program = FindOnPath("wine");
    if (program.empty()) return kExecBadFormat;
    argv = {program, host};
  } else if ((got >= 2 && magic[0] == '#' && magic[1] == '!') ||
             (got == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' &&
              magic[3] == 'F')) {
    if (access(host.c_str(), X_OK) != 0 && chmod(host.c_str(), (st.st_mode & 07777) | S_IXUSR) != 0)
      return kExecAccessDenied;
    program = host;
    argv = {host};
  } else {
    return kExecBadFormat;
  }
  argv.insert(argv.end(), words.begin() + 1, words.end());

  std::vector<TStarted>& started = Started();
  // Every handle is in use: refuse before starting a program that could not be waited for.
  if (started.size() >= 0x10000u - kFirstInstance) return kExecOutOfResources;

  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> argp = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = 0;
  int err = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argp.data(), envp.data());
  if (err != 0) return CodeForErrno(err);

  started.push_back({pid, false, -1});
  return static_cast<uint16_t>(kFirstInstance + started.size() - 1);
}

int GetModuleUsage(uint16_t instance) {
  TStarted* program = StartedProgram(instance);
  if (!program || program->Ended) return 0;
  int status = 0;
  pid_t r = waitpid(program->Pid, &status, WNOHANG);
  if (r == 0) return 1;
  if (r < 0 && errno == EINTR) return 1;
  program->Ended = true;
  if (r == program->Pid) {
    if (WIFEXITED(status)) program->Status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) program->Status = 128 + WTERMSIG(status);
  }
  return 0;
}

std::string ModuleFileName() {
  // The running image itself: right even when its directory name holds a backslash, is longer
  // than a path buffer, or the file was replaced since it started.
  return "/proc/self/exe";
}

void RestrictLibrarySearch() {}

bool GetExitStatus(uint16_t instance, uint32_t& status) {
  const TStarted* program = StartedProgram(instance);
  if (!program || !program->Ended || program->Status < 0) return false;
  status = static_cast<uint32_t>(program->Status);
  return true;
}

uint32_t LastExecSystemError() {
  return 0;  // every failure has its code
}

bool WaitForProgramOrInput(uint16_t, int) {
  return false;  // a child's end and the window system's input meet in no one wait here
}

bool HostExportsGetVersionEx() {
  return true;
}

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "";
    if (static_cast<size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace presetup
