#include "app/SettingsSaver.h"

#include "config/XmlFile.h"

#include <algorithm>

namespace keylume {

SettingsSaver::SettingsSaver(std::chrono::milliseconds retryInterval)
    : retryInterval_(retryInterval), thread_([this] { run(); }) {}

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
        // The newer text replaces a failed one waiting to be tried again.
        std::erase_if(retries_, [&](const Pending& p) { return p.path == path; });
        auto waiting = std::find_if(queue_.begin(), queue_.end(),
                                    [&](const Pending& p) { return p.path == path; });
        if (waiting != queue_.end()) {
            waiting->text = std::move(text);
            ++replaced_;
            return;
        }
        queue_.push_back({std::move(path), std::move(text)});
    }
    wake_.notify_one();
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
            return !retries_.empty() && retries_.front().due <= Clock::now();
        };
        const auto ready = [&] { return stopping_ || !queue_.empty() || retryDue(); };
        if (retries_.empty())
            wake_.wait(lock, ready);
        else
            wake_.wait_until(lock, retries_.front().due, ready);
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
        lock.unlock();
        const bool ok = writeFileAtomically(next.path, next.text);
        lock.lock();
        writing_ = false;
        ++(ok ? written_ : failed_);
        const bool newer = std::any_of(queue_.begin(), queue_.end(),
                                       [&](const Pending& p) { return p.path == next.path; });
        bool changed = false;
        if (ok || newer) {
            changed = !newer && unsaved_.erase(next.path) > 0;
        } else {
            changed = unsaved_.insert(next.path).second;
            if (!lastTry_) {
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
        if (queue_.empty())
            idle_.notify_all();
    }
}

} // namespace keylume
