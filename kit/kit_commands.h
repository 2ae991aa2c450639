// The commands of presetup-kit. Each takes its parsed command line and returns the exit code;
// failures are reported through Report().
#pragma once

#include "kit/kit_cli.h"

namespace presetup::kit {
int RunCreate(const TOptions& options);
int RunAdd(const TOptions& options);
int RunDelete(const TOptions& options);
int RunList(const TOptions& options);
int RunTest(const TOptions& options);
int RunExtract(const TOptions& options);
int RunPack(const TOptions& options);
int RunInspect(const TOptions& options);
int RunUnpack(const TOptions& options);

}  // namespace presetup::kit
