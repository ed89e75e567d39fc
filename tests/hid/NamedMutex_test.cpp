/*
 * Tests a lock shared by name. Two objects with one name act as one lock: the holding thread can
 * re-enter it, and other threads and other processes are excluded through a file in the lock
 * folder. The folder checks show two things. Names are flattened into a single file name inside a
 * 0700 folder. A folder that is a symlink or open to others gets no lock file, while the lock
 * still works within the process.
 */
#include "hid/NamedMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace keylume;
using namespace std::chrono_literals;

namespace {

// True when fd becomes readable within timeout.
bool readable(int fd, std::chrono::milliseconds timeout) {
    // poll returns the number of ready descriptors, so only 1 means readable; a time-out (0) and
    // an error (-1) both give false.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

} // namespace

// Each lock() counts as one hold, so the other thread may enter only after both objects have
// unlocked.
TEST(NamedMutex, IsReentrantForItsHolderAndExcludesOtherThreads) {
    NamedMutex outer("NamedMutexTest::Reentrant");
    NamedMutex inner("NamedMutexTest::Reentrant"); // another object, the same lock
    outer.lock();
    inner.lock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        NamedLock lock("NamedMutexTest::Reentrant");
        taken = true;
    });
    // This drops one of two holds; the 50 ms sleep gives the thread time to enter wrongly if a
    // single unlock released the lock.
    inner.unlock();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(taken) << "released after one of two locks";
    // The last hold goes here, so the thread can take the lock and join returns.
    outer.unlock();
    other.join();
    EXPECT_TRUE(taken);
}

TEST(NamedMutex, ExcludesAnotherProcess) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    NamedMutex mutex("NamedMutexTest::Process");
    mutex.lock();
    // The parent already holds the lock when it forks, so the child's lock() must block until the
    // parent unlocks. The byte on the pipe marks the moment the child got in.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedMutex theirs("NamedMutexTest::Process");
        theirs.lock();
        char byte = 1;
        ssize_t n = write(pipeFds[1], &byte, 1);
        theirs.unlock();
        // _exit skips atexit handlers and static destructors, so the forked copy of the test
        // runner does not run them a second time. The exit code reports whether the byte was
        // written.
        _exit(n == 1 ? 0 : 1);
    }
    // No byte within 300 ms shows that the child is still waiting on the parent's lock.
    EXPECT_FALSE(readable(pipeFds[0], 300ms)) << "the child took a lock the parent holds";
    mutex.unlock();
    // After the unlock, the child should get the lock and write; 10 s is only an upper bound on
    // waiting.
    EXPECT_TRUE(readable(pipeFds[0], 10s));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(NamedMutex, KeepsItsFilesInAPrivateFolderAndRefusesAForeignOne) {
    auto folder = NamedMutex::folder();
    {
        // Each ':' and '/' in the name becomes '_', so "HidDevice::Open/../../escape" turns into
        // one file name and the ".." parts cannot leave the folder.
        NamedLock lock("HidDevice::Open/../../escape");
        struct stat st {};
        // lstat does not follow symlinks, so a symlinked folder would fail the S_ISDIR check
        // rather than report its target.
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(std::filesystem::exists(folder / "HidDevice__Open_.._.._escape.lock"));
    }

    // A folder that is a symlink, or open to others, is not used; the lock still works in-process.
    auto base = folder.parent_path();
    std::filesystem::create_directory(base / "target");
    std::filesystem::create_directory_symlink(base / "target", base / "link");
    std::filesystem::create_directory(base / "open");
    chmod((base / "open").c_str(), 0755);
    // Taking the same name twice on one thread must still succeed when the folder is refused; this
    // relies on the in-process reentrancy alone.
    for (auto candidate : {base / "link", base / "open"}) {
        NamedMutex::setFolder(candidate);
        {
            NamedLock lock("NamedMutexTest::Refused");
            NamedLock again("NamedMutexTest::Refused");
        }
        EXPECT_FALSE(std::filesystem::exists(candidate / "NamedMutexTest__Refused.lock"))
            << candidate;
    }
    // Restore the private folder so that later tests lock where the test environment put them.
    NamedMutex::setFolder(folder);
}
