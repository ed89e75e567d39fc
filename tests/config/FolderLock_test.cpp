/*
 * Checks FolderLock, which holds the folder's lock file, named kFileName, against other processes
 * and against other threads of the same process. A second lock in the same thread, also taken
 * through forFile on a file in that folder, does not block, and the file lock is let go only when
 * the outermost lock ends. A symbolic link in the lock file's place, or a missing folder, gives a
 * lock that is not held across processes and creates nothing.
 */
#include "config/FolderLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace keylume;
namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed with all it holds when the test ends.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "keylume-folderlock-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
};

} // namespace

TEST(FolderLock, ExcludesOtherThreadsAndProcessesAndIsReentrant) {
    TempFolder dir;
    {
        FolderLock outer(dir.path);
        EXPECT_TRUE(outer.heldAcrossProcesses());
        FolderLock inner = FolderLock::forFile(dir.path / "record.xml"); // same folder, same thread
        EXPECT_TRUE(inner.heldAcrossProcesses());

        // Another process cannot take the file lock meanwhile.
        pid_t child = fork();
        // The child opens the lock file anew and asks for an exclusive lock without waiting; it
        // exits 0 only if that is refused while the parent holds both locks.
        if (child == 0) {
            int fd = ::open((dir.path / FolderLock::kFileName).c_str(), O_RDWR | O_CLOEXEC);
            _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Released at the outermost end: a process takes it at once.
    pid_t child = fork();
    // Both locks have ended now, so the same request must be granted at once.
    if (child == 0) {
        int fd = ::open((dir.path / FolderLock::kFileName).c_str(), O_RDWR | O_CLOEXEC);
        _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Threads: a read-modify-write of a counter under the lock loses no increment.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // The lock is taken anew in each round, and the yield widens the gap between read
                // and write; without exclusion, increments would be lost and the four threads of
                // 500 rounds would stay below 2000.
                FolderLock lock(dir.path);
                int seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 2000);
}

TEST(FolderLock, NeverFollowsALinkInPlaceOfTheLockFileAndGoesOnWithoutOne) {
    TempFolder dir;
    // The link names a file that does not exist, so opening it with creation would make
    // "elsewhere".
    fs::create_symlink(dir.path / "elsewhere", dir.path / FolderLock::kFileName);
    {
        FolderLock lock(dir.path);
        EXPECT_FALSE(lock.heldAcrossProcesses());
    }
    // "elsewhere" was never made, so the link was not followed.
    EXPECT_FALSE(fs::exists(dir.path / "elsewhere"));

    FolderLock missing(dir.path / "no-such-folder"); // serialises this process only
    EXPECT_FALSE(missing.heldAcrossProcesses());
}
