// PRESETUP_ASSERT: a check of an invariant the code relies on (a bit reader's precondition, a
// copy staying inside its buffer). Builds configured with PRESETUP_CHECKS (the dev, asan and fuzz
// presets) test it and abort with what and where when it fails, so that the fuzzers and the fault
// suite stop at the broken invariant rather than at some later effect of it; other builds compile
// it out, condition and all.
#pragma once

#if PRESETUP_CHECKS

#include <cstdio>
#include <cstdlib>

namespace presetup {

[[noreturn]] inline void AssertionFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}

}  // namespace presetup

#define PRESETUP_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::presetup::AssertionFailed(#condition, __FILE__, __LINE__))

#else

// Not evaluated; the operand still counts as used, so no variable is left unused.
#define PRESETUP_ASSERT(condition) static_cast<void>(sizeof(!(condition)))

#endif
