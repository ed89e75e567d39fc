#pragma once
// The one lock of a settings folder, shared by every program that writes there (the window,
// keylumectl, several keylumectl at once): a writer holds it while it reads a settings file
// afresh, applies its change and writes the file, so no other writer's change is lost between
// the read and the write. Readers need no lock: a file is replaced by an atomic rename.
//
// Across processes: flock() on the file ".keylume.lock" in the folder, opened for the outermost
// hold only (never through a symbolic link) and closed when it ends, so a forked child never
// shares the parent's lock. Within the process: one owner thread per folder at a time, re-entrant
// for that thread (a save inside a change takes the lock again). When the lock file cannot be
// opened (a read-only folder, which no writer can change anyway) the threads of this process are
// still serialised and the write goes on to fail or succeed by itself.

#include <filesystem>
#include <memory>

namespace keylume {

class FolderLock {
public:
    static constexpr const char* kFileName = ".keylume.lock";

    // Blocks until the folder's lock is held.
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // The lock of the folder that holds file (its settings folder).
    static FolderLock forFile(const std::filesystem::path& file) {
        return FolderLock(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
    }

    // The lock file could be opened and is flock()ed: other processes are excluded too.
    bool heldAcrossProcesses() const;

    // Work that must be done before anyone reads or writes in a folder under its lock, such as
    // finishing a profile switch that a killed program left half done: run with the lock held,
    // once each time a thread takes a folder's lock from outside (not when it takes it again
    // inside). It may take the same lock again. Set once, by the program's composition root.
    using Recovery = void (*)(const std::filesystem::path& folder);
    static void setRecovery(Recovery recovery);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace keylume
