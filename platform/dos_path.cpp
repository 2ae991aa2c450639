#include "platform/dos_path.h"

#include "platform/host.h"
#include "platform/host_files.h"
#include "platform/strings.h"

namespace presetup {

bool IsDrivePath(const std::string& p) {
  if (p.size() >= 2 && p[1] == ':' && UpperAscii(p[0]) >= 'A' && UpperAscii(p[0]) <= 'Z')
    return true;
  return !p.empty() && p[0] == '\\';
}

bool HostPathOf(const std::string& path, TPathForm form, std::string& hostPath,
                std::string* error) {
  if (form == TPathForm::Program) return MapPath(path, hostPath, error);
  const char* problem = path.find('\0') != std::string::npos ? "invalid name"
                        : path.empty()                       ? "empty name"
                                                             : nullptr;
  if (problem) {
    if (error) *error = problem;
    return false;
  }
  hostPath = path;
  return true;
}

std::string FindLinkBelow(const std::string& baseIn, const std::string& path) {
  // Windows paths separate with either slash; a POSIX name may hold a backslash.
  auto isSeparator = [](char c) { return c == '/' || (kWindowsHost && c == '\\'); };
  std::string base = baseIn;
  // A trailing separator goes, except the one of a root ("/", "C:\\").
  while (base.size() > 1 && isSeparator(base.back()) && base[base.size() - 2] != ':' && base != "/")
    base.pop_back();
  if (path.compare(0, base.size(), base) != 0) return "";
  // Below an empty base (the current directory) or a root, a name follows without a separator.
  const bool baseIsRoot = base.empty() || isSeparator(base.back());
  if (!baseIsRoot && path.size() > base.size() && !isSeparator(path[base.size()])) return "";
  for (size_t i = base.size(); i <= path.size(); ++i) {
    if (i < path.size() && !isSeparator(path[i])) continue;
    if (i == 0 || isSeparator(path[i - 1])) continue;
    std::string step = path.substr(0, i);
    if (HostPathIsLink(step)) return step;
  }
  return "";
}

}  // namespace presetup
