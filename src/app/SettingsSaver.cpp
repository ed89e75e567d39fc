#include "app/SettingsSaver.h"

#include "config/FolderLock.h"
#include "config/SettingsFile.h"
#include "config/XmlFile.h"

#include <algorithm>

namespace keylume {

SettingsSaver::SettingsSaver(Written written)
    : onWritten_(std::move(written)), thread_([this] { run(); }) {}

SettingsSaver::~SettingsSaver() {
    {
        std::lock_guard lock(mutex_);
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
        auto waiting = std::find_if(queue_.begin(), queue_.end(),
                                    [&](const Pending& p) { return p.path == path; });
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
    return (writing_ && writingPath_ == path) ||
           std::any_of(queue_.begin(), queue_.end(),
                       [&](const Pending& p) { return p.path == path; });
}

bool SettingsSaver::write(Pending& pending) {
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

void SettingsSaver::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) // stopping, and everything is written
            return;
        Pending next = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        writingPath_ = next.path;
        lock.unlock();
        const bool ok = write(next);
        lock.lock();
        writing_ = false;
        ++(ok ? written_ : failed_);
        const bool more = std::any_of(queue_.begin(), queue_.end(),
                                      [&](const Pending& p) { return p.path == next.path; });
        if (onWritten_ && ok && !more) {
            lock.unlock();
            onWritten_(next.path);
            lock.lock();
        }
        if (queue_.empty() && !writing_)
            idle_.notify_all();
    }
}

} // namespace keylume
