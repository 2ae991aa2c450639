// Placeholder until the installer commands land.
#include "tools/kit_cli.h"
#include "tools/kit_commands.h"

namespace presetup::kit {

int RunPack(const TArgs&) { return Report("pack", UsageError("not available yet")); }
int RunInspect(const TArgs&) { return Report("inspect", UsageError("not available yet")); }
int RunUnpack(const TArgs&) { return Report("unpack", UsageError("not available yet")); }

}  // namespace presetup::kit
