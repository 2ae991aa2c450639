#include "platform/dos_path.h"

#include "platform/strings.h"

namespace presetup {

bool IsDrivePath(const std::string& p) {
  if (p.size() >= 2 && p[1] == ':' && UpperAscii(p[0]) >= 'A' && UpperAscii(p[0]) <= 'Z')
    return true;
  return !p.empty() && p[0] == '\\';
}

}  // namespace presetup
