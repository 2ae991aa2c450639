// A virtual X server for one test program: started on first use on a free display, DISPLAY
// pointed at it, stopped when the program ends.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace presetup::testing {

class TXvfb {
 public:
  // The server of this program, started the first time it is asked for. Ready() is false (and
  // Reason() says why) when it cannot run here.
  static TXvfb& Instance() {
    static TXvfb server;
    return server;
  }

  bool Ready() const { return pid_ > 0; }
  const std::string& Reason() const { return reason_; }

  ~TXvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

 private:
  TXvfb() {
    int fds[2];
    if (pipe(fds) != 0) {
      reason_ = "no pipe for Xvfb";
      return;
    }
    // The server writes its display number to the pipe once it accepts connections; -terminate
    // ends it should this program die while it is connected.
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",    "0",
                          "1024x768x24", "-nolisten",  "tcp",      "-terminate", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      reason_ = "Xvfb is not installed (scripts/setup-deps.sh installs it)";
      close(fds[0]);
      close(fds[1]);
      return;
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      reason_ = "Xvfb did not start";
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      return;
    }
    pid_ = pid;
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  pid_t pid_ = -1;
  std::string reason_;
};

}  // namespace presetup::testing
