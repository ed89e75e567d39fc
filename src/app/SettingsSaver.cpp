/*
 * Runs one thread in run(), which sleeps on wake_ until a write is queued, a retry falls due or
 * the saver stops, then takes one Pending at a time and writes it with mutex_ released. save and
 * enqueue merge a new text or change into a waiting entry for the same path, keeping its place in
 * the queue. After each write, run updates the counters, the unsaved set and the retry queue, and
 * wakes flush through idle_. The destructor sets stopping_, after which run gives every retry one
 * last try and returns.
 */
#include "app/SettingsSaver.h"

#include "config/FolderLock.h"
#include "config/SettingsFile.h"
#include "config/XmlFile.h"

#include <algorithm>

namespace keylume {

SettingsSaver::SettingsSaver(Written written, std::chrono::milliseconds retryInterval)
    : retryInterval_(retryInterval), onWritten_(std::move(written)), thread_([this] { run(); }) {}

SettingsSaver::~SettingsSaver() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so run cannot test its wait condition, miss this, and sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SettingsSaver::save(std::filesystem::path path, std::string text) {
    if (path.empty())
        return;
    {
        std::lock_guard lock(mutex_);
        // The newer text replaces a failed one waiting to be tried again.
        std::erase_if(retries_, [&](const Pending& p) { return p.path == path; });
        auto waiting = std::find_if(queue_.begin(), queue_.end(),
                                    [&](const Pending& p) { return p.path == path; });
        if (waiting != queue_.end()) {
            *waiting = Pending{std::move(path), std::move(text), {}, {}};
            ++replaced_;
            return;
        }
        queue_.push_back({std::move(path), std::move(text), {}, {}});
    }
    wake_.notify_one();
}

void SettingsSaver::enqueue(std::filesystem::path path, std::string fallback, Make make,
                            Edit edit) {
    if (path.empty())
        return;
    {
        std::lock_guard lock(mutex_);
        // A failed write waiting to be tried again goes first: the change joins it.
        auto failed = std::find_if(retries_.begin(), retries_.end(),
                                   [&](const Pending& p) { return p.path == path; });
        if (failed != retries_.end()) {
            // Moved to the queue, the failed entry is found just below: a failed change collects
            // the new edit, a failed whole text is replaced by the change.
            queue_.push_back(std::move(*failed));
            retries_.erase(failed);
        }
        auto waiting = std::find_if(queue_.begin(), queue_.end(),
                                    [&](const Pending& p) { return p.path == path; });
        // Example: two slider steps waiting for one file become one Pending with two edits,
        // applied in order in one write, and replaced_ grows by one.
        if (waiting != queue_.end() && waiting->make) {
            waiting->text = std::move(fallback); // the writer's newest values
            waiting->edits.push_back(std::move(edit));
            ++replaced_;
            return;
        }
        Pending next{std::move(path), std::move(fallback), std::move(make), {}};
        next.edits.push_back(std::move(edit));
        if (waiting != queue_.end()) {
            *waiting = std::move(next); // a later change replaces a whole text still waiting
            ++replaced_;
            return;
        }
        queue_.push_back(std::move(next));
    }
    wake_.notify_one();
}

bool SettingsSaver::pending(const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    // A write waiting to be tried again counts: the file does not hold the writer's values yet.
    const auto forPath = [&](const Pending& p) { return p.path == path; };
    return (writing_ && writingPath_ == path) ||
           std::any_of(queue_.begin(), queue_.end(), forPath) ||
           std::any_of(retries_.begin(), retries_.end(), forPath);
}

bool SettingsSaver::write(Pending& pending) {
    // The lock is held over the reload, the edits and the save, so another program's write cannot
    // fall between the read and the write.
    FolderLock lock = FolderLock::forFile(pending.path);
    if (!pending.make)
        return writeFileAtomically(pending.path, pending.text);
    std::unique_ptr<SettingsFile> file = pending.make(pending.path);
    switch (file->reload()) {
    case XmlFileState::Loaded:
        for (const Edit& edit : pending.edits)
            edit(*file);
        return file->save();
    case XmlFileState::Missing:
        return writeFileAtomically(pending.path, pending.text);
    case XmlFileState::Unreadable:
    case XmlFileState::NotXml:
        break;
    }
    return false; // left alone: what is there may be the user's
}

bool SettingsSaver::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Waits for the queue and the write in progress only; failed writes waiting in retries_ do not
    // hold flush back.
    return idle_.wait_for(lock, limit, [this] { return queue_.empty() && !writing_; });
}

size_t SettingsSaver::writtenCount() const {
    std::lock_guard lock(mutex_);
    return written_;
}

size_t SettingsSaver::replacedCount() const {
    std::lock_guard lock(mutex_);
    return replaced_;
}

size_t SettingsSaver::failedCount() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

std::vector<std::filesystem::path> SettingsSaver::unsavedFiles() const {
    std::lock_guard lock(mutex_);
    return {unsaved_.begin(), unsaved_.end()};
}

void SettingsSaver::setUnsavedListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    unsavedListener_ = std::move(listener);
}

void SettingsSaver::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto retryDue = [this] {
            // Retries are appended at now plus a fixed interval, so the front is always the
            // earliest due.
            return !retries_.empty() && retries_.front().due <= Clock::now();
        };
        const auto ready = [&] { return stopping_ || !queue_.empty() || retryDue(); };
        if (retries_.empty())
            wake_.wait(lock, ready);
        else
            wake_.wait_until(lock, retries_.front().due, ready);
        // Stopping begins only when the queue is empty; lastTry_ makes the retries move once, and
        // failures after that are not queued again.
        if (stopping_ && queue_.empty() && !lastTry_) {
            // One last try for what failed before, then the end.
            lastTry_ = true;
            for (auto& retry : retries_)
                queue_.push_back(std::move(retry));
            retries_.clear();
        }
        Pending next;
        if (!queue_.empty()) {
            next = std::move(queue_.front());
            queue_.pop_front();
        } else if (retryDue()) {
            next = std::move(retries_.front());
            retries_.pop_front();
        } else if (stopping_) {
            return; // everything written, or tried for the last time
        } else {
            continue; // woken before a retry was due
        }
        writing_ = true;
        writingPath_ = next.path;
        // Unlocked so save and enqueue never wait for the disk; writing_ and writingPath_ let
        // pending() and flush() see this write meanwhile.
        lock.unlock();
        const bool ok = write(next);
        lock.lock();
        writing_ = false;
        ++(ok ? written_ : failed_);
        // A newer text queued during the write supersedes this one: a failure is not retried, and
        // a success neither clears unsaved nor calls onWritten_, since the file does not hold the
        // last text yet.
        const bool newer = std::any_of(queue_.begin(), queue_.end(),
                                       [&](const Pending& p) { return p.path == next.path; });
        bool changed = false;
        if (ok || newer) {
            changed = !newer && unsaved_.erase(next.path) > 0;
        } else {
            changed = unsaved_.insert(next.path).second;
            if (!lastTry_) {
                // With the default 3 s interval, a write failing at time t is tried again at t + 3
                // s.
                next.due = Clock::now() + retryInterval_;
                retries_.push_back(std::move(next));
            }
        }
        if (changed && unsavedListener_) {
            // Called unlocked: a listener may ask for unsavedFiles().
            auto listener = unsavedListener_;
            lock.unlock();
            listener();
            lock.lock();
        }
        if (onWritten_ && ok && !newer) {
            lock.unlock();
            onWritten_(next.path);
            lock.lock();
        }
        // Wakes flush() callers once nothing waits in the queue and no write is in progress.
        if (queue_.empty() && !writing_)
            idle_.notify_all();
    }
}

} // namespace keylume
