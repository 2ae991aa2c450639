#include "platform/dos_path.h"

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
  std::string base = baseIn;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (path.compare(0, base.size(), base) != 0) return "";
  if (base != "/" && path.size() > base.size() && path[base.size()] != '/') return "";
  for (size_t i = base.size(); i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    if (i == 0 || path[i - 1] == '/') continue;
    std::string step = path.substr(0, i);
    if (HostPathIsLink(step)) return step;
  }
  return "";
}

}  // namespace presetup
