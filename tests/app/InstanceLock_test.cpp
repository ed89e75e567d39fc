/*
 * Checks that an instance lock admits one holder at a time, across objects and processes, until
 * released. It also checks that a lock through a symbolic link or in a missing folder is refused
 * and creates nothing.
 */
#include "app/InstanceLock.h"

#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace keylume;
using namespace keylume::test;
using Result = InstanceLock::Result;

TEST(InstanceLock, OneHolderAtATimeUntilReleased) {
    TempFolder dir;
    const auto path = InstanceLock::pathFor(dir.path, "../Key lume");
    // The slash and the space each become an underscore, while the dots stay.
    EXPECT_EQ(path, dir.path / ".._Key_lume.lock");

    InstanceLock first, second;
    ASSERT_EQ(first.tryLock(path), Result::Acquired);
    EXPECT_EQ(second.tryLock(path), Result::HeldElsewhere);
    EXPECT_FALSE(second.held());

    // Another process sees it taken too.
    pid_t child = ::fork();
    if (child == 0) {
        InstanceLock other;
        ::_exit(other.tryLock(path) == Result::HeldElsewhere ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child exits with 0 only if it also saw HeldElsewhere, so a raw status of 0 means a
    // normal exit with that result.
    EXPECT_EQ(status, 0);

    first.release();
    EXPECT_EQ(second.tryLock(path), Result::Acquired);
}

TEST(InstanceLock, NoLockThroughALinkOrInAMissingFolder) {
    TempFolder dir;
    std::filesystem::create_symlink(dir / "elsewhere", dir / "planted.lock");
    InstanceLock lock;
    EXPECT_EQ(lock.tryLock(dir / "planted.lock"), Result::Unavailable);
    // The failed attempt must not have created the link's target.
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
    EXPECT_EQ(lock.tryLock(dir / "missing" / "x.lock"), Result::Unavailable);
}
