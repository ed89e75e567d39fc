#include "app/SettingsSaver.h"

#include "config/XmlFile.h"

#include <algorithm>

namespace keylume {

SettingsSaver::SettingsSaver() : thread_([this] { run(); }) {}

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

void SettingsSaver::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) // stopping, and everything is written
            return;
        Pending next = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        lock.unlock();
        const bool ok = writeFileAtomically(next.path, next.text);
        lock.lock();
        writing_ = false;
        ++(ok ? written_ : failed_);
        if (queue_.empty())
            idle_.notify_all();
    }
}

} // namespace keylume
