// The commands of presetup-kit, each a TCommandBody run by RunCommand: it takes its parsed
// command line and returns the exit code; what it raises is reported under where.
#pragma once

#include "kit/kit_cli.h"

namespace presetup::kit {
int RunCreate(const TOptions& options, std::string& where);
int RunAdd(const TOptions& options, std::string& where);
int RunDelete(const TOptions& options, std::string& where);
int RunList(const TOptions& options, std::string& where);
int RunTest(const TOptions& options, std::string& where);
int RunExtract(const TOptions& options, std::string& where);
int RunPack(const TOptions& options, std::string& where);
int RunInspect(const TOptions& options, std::string& where);
int RunUnpack(const TOptions& options, std::string& where);

}  // namespace presetup::kit
