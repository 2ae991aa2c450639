// Runs a program with arguments and optional standard input; captures its exit code and output.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace presetup::testing {

struct ProcessResult {
  // Stays -1 only until RunProcess fills it in.
  int code = -1;
  std::string out, err;
};

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& input = "", const std::string& env = "") {
  TempDir io;
  io.Write("in", input);
  // env goes into the command unquoted, so it is read as shell text such as VAR=value assignments.
  std::string cmd = env + (env.empty() ? "" : " ") + ShellQuote(program);
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  cmd +=
      " <" + ShellQuote(io / "in") + " >" + ShellQuote(io / "out") + " 2>" + ShellQuote(io / "err");
  int status = std::system(cmd.c_str());
  ProcessResult r;
  // A normal exit gives its status. A signal gives 128 plus its number, so a kill by signal 9
  // gives 137.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto o = io.Read("out"), e = io.Read("err");
  r.out.assign(o.begin(), o.end());
  r.err.assign(e.begin(), e.end());
  return r;
}

}  // namespace presetup::testing
