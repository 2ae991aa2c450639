// The commands of presetup-kit. Each takes the arguments after its name and returns the exit
// code; failures are reported through Report().
#pragma once

#include <string>
#include <vector>

namespace presetup::kit {

using TArgs = std::vector<std::string>;

int RunCreate(const TArgs& args);
int RunList(const TArgs& args);
int RunTest(const TArgs& args);
int RunExtract(const TArgs& args);
int RunPack(const TArgs& args);
int RunInspect(const TArgs& args);
int RunUnpack(const TArgs& args);

}  // namespace presetup::kit
