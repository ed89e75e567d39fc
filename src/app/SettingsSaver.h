#pragma once
// Writes settings files on a thread of its own, so that the window thread never waits for the
// disk (a save is flushed to the disk before it replaces the old file, which can take tens of
// milliseconds, and a dragged slider saves at every step).
//
// Files are written whole and atomically (writeFileAtomically), in the order they were first
// given. A text given for a file whose earlier text is still waiting replaces that text in its
// place: the file then goes through fewer states, and always ends holding the last text given.
// The thread sleeps while nothing waits. Destruction writes what still waits, then ends.
//
// A write that fails (a folder made read-only or gone, a full disk) is tried again every retry
// interval until it succeeds, a newer text for the file takes its place, or the saver ends
// (which tries once more). Meanwhile the file is one of unsavedFiles(), so the user can be told.
//
// A change (change()) is made as every writer of a shared settings folder makes it: when its turn
// comes, under the folder's lock, the file is read afresh into a new object and the change is
// applied to it before it is written, so what another program wrote meanwhile stays. Changes of
// one file that wait together are applied together, in order, with one write. A file that cannot
// be read then is left alone (the change fails); a missing one gets the fallback text, the
// writer's own values in full. Whole texts given with save() are written under the lock as they
// are.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace keylume {

class SettingsFile;

class SettingsSaver {
public:
    // Called on the saver's thread after a file was written with nothing more waiting for it.
    // Not after a failed write: the file then holds what it held, and the writer's values stay
    // in memory rather than be read back over.
    using Written = std::function<void(const std::filesystem::path&)>;

    explicit SettingsSaver(Written written = {},
                           std::chrono::milliseconds retryInterval = std::chrono::seconds(3));
    ~SettingsSaver();
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // Any thread; returns at once. An empty path is ignored.
    void save(std::filesystem::path path, std::string text);

    // Any thread; returns at once. edit is applied to a T whose path is path, reloaded from the
    // file when its turn comes (T: a SettingsFile with setPath, such as the lighting profiles);
    // fallback is written instead when there is no file.
    template <class T>
    void change(std::filesystem::path path, std::string fallback, std::function<void(T&)> edit) {
        enqueue(
            std::move(path), std::move(fallback),
            [](const std::filesystem::path& p) -> std::unique_ptr<SettingsFile> {
                auto file = std::make_unique<T>();
                file->setPath(p);
                return file;
            },
            [edit = std::move(edit)](SettingsFile& file) { edit(static_cast<T&>(file)); });
    }

    // Any thread: a text or change for path waits or is being written.
    bool pending(const std::filesystem::path& path) const;

    // Waits until every text given so far is written (or failed). False when the limit passes
    // first.
    bool flush(std::chrono::milliseconds limit);

    size_t writtenCount() const;
    size_t replacedCount() const;
    // Writes that failed: the file was left as it was (a full disk, a folder gone).
    size_t failedCount() const;

    // The files whose last write failed, waiting to be tried again.
    std::vector<std::filesystem::path> unsavedFiles() const;
    // Called on the saver's thread whenever unsavedFiles() changes; it must only hand the news
    // over. Set it before the first save.
    void setUnsavedListener(std::function<void()> listener);

private:
    using Clock = std::chrono::steady_clock;
    using Make = std::function<std::unique_ptr<SettingsFile>(const std::filesystem::path&)>;
    using Edit = std::function<void(SettingsFile&)>;
    struct Pending {
        std::filesystem::path path;
        std::string text;        // the whole text (save) or the fallback (change)
        Make make;               // none: write text as it is
        std::vector<Edit> edits; // in the order given
        Clock::time_point due{}; // retries only
    };
    void enqueue(std::filesystem::path path, std::string fallback, Make make, Edit edit);
    static bool write(Pending& pending);
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Pending> queue_;
    std::deque<Pending> retries_; // failed writes, in the order of their next try
    std::set<std::filesystem::path> unsaved_;
    std::function<void()> unsavedListener_;
    const std::chrono::milliseconds retryInterval_;
    bool lastTry_ = false; // stopping: the retries had their last chance
    bool writing_ = false;
    std::filesystem::path writingPath_;
    Written onWritten_;
    bool stopping_ = false;
    size_t written_ = 0;
    size_t replaced_ = 0;
    size_t failed_ = 0;
    std::thread thread_; // last: starts once everything above exists
};

} // namespace keylume
