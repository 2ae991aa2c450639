/*
 * Checks that only one TInstanceLock at a time holds a directory. The holder may ask again and
 * still gets Acquired, while a second object gets HeldElsewhere until the first is destroyed. No
 * file is left in the directory, even while the lock is held. A path that is missing or names a
 * file gives Failed, with the path in the error.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/temp_dir.h"

namespace presetup {
namespace {

using testing::TempDir;

TEST(InstanceLock, OneHolderAtATimeAndNothingLeftBehind) {
  TempDir dir;
  auto first = std::make_unique<TInstanceLock>();
  ASSERT_EQ(first->TryAcquire(dir.Path()), TInstanceLock::TResult::Acquired);
  EXPECT_TRUE(first->Held());
  EXPECT_EQ(first->TryAcquire(dir.Path()), TInstanceLock::TResult::Acquired);  // held already

  TInstanceLock second;
  EXPECT_EQ(second.TryAcquire(dir.Path()), TInstanceLock::TResult::HeldElsewhere);
  EXPECT_FALSE(second.Held());
  first.reset();
  EXPECT_EQ(second.TryAcquire(dir.Path()), TInstanceLock::TResult::Acquired);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(InstanceLock, ADirectoryThatIsNotThereCannotBeLocked) {
  TempDir dir;
  dir.Write("file", "x");
  for (const std::string& path : {dir / "missing", dir / "file"}) {
    TInstanceLock lock;
    std::string error;
    EXPECT_EQ(lock.TryAcquire(path, &error), TInstanceLock::TResult::Failed) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_FALSE(lock.Held());
  }
}

}  // namespace
}  // namespace presetup
