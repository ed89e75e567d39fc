/*
 * Queues commands under one mutex and sends them from the single thread started in the
 * constructor. give() appends a command, first dropping any waiting command of the same light
 * kind. run() takes the front command and holds a light until the pacer's gap after the last light
 * has passed. It then sends with the lock released, updates the pacer and counters, and calls the
 * result handler outside the lock. stop() sets the stop flag once and joins the thread;
 * waitUntilIdle() waits on idle_, which run() signals after a send that empties the queue and
 * again when it ends.
 */
#include "app/CommandSender.h"

#include "keyboard/KeyboardCommands.h"

#include <algorithm>

namespace keylume {
namespace {

bool isLight(CommandSender::Kind kind) {
    return kind == CommandSender::Kind::MainLight || kind == CommandSender::Kind::SideLight;
}

} // namespace

CommandSender::CommandSender(HidDevice& channel, ResultHandler onResult)
    : channel_(channel), onResult_(std::move(onResult)), thread_([this] { run(); }) {}

CommandSender::~CommandSender() {
    stop(false);
}

void CommandSender::sendMainLight(const CommandReport& report) {
    give({Kind::MainLight, report});
}

void CommandSender::sendSideLight(const CommandReport& report) {
    give({Kind::SideLight, report});
}

void CommandSender::requestVersion() {
    give({Kind::VersionRequest, firmwareVersionRequest()});
}

void CommandSender::sendFactoryRestore() {
    give({Kind::FactoryRestore, factoryRestoreCommand()});
}

void CommandSender::give(Command command) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        // remove_if moves the survivors forward, and the tail it leaves is the count of dropped
        // commands. Given Main into [Main, Version, Main], superseded_ grows by 2 and the queue
        // becomes [Version, Main]. A command run() has already popped is no longer in the queue,
        // so it is never dropped.
        if (isLight(command.kind)) {
            auto stale = std::remove_if(queue_.begin(), queue_.end(),
                                        [&](const Command& c) { return c.kind == command.kind; });
            superseded_ += static_cast<size_t>(queue_.end() - stale);
            queue_.erase(stale, queue_.end());
        }
        queue_.push_back(command);
    }
    // The notify comes after the lock is released, so the woken thread does not block at once on
    // mutex_.
    wake_.notify_one();
}

void CommandSender::restartPacing() {
    {
        std::lock_guard lock(mutex_);
        // This happens under the lock because run() reads lastCommandTime() under it.
        pacer_.markSent();
    }
    wake_.notify_one(); // a light waiting for its turn now waits longer
}

bool CommandSender::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // sending_ covers the command that was popped but whose result handler has not yet returned,
    // so an empty queue alone does not count as idle.
    return idle_.wait_for(lock, limit, [this] { return queue_.empty() && !sending_; });
}

void CommandSender::stop(bool sendWaiting) {
    {
        std::lock_guard lock(mutex_);
        // Only the first call decides sendWaiting; a later stop(true) after stop(false) changes
        // nothing.
        if (!stopping_) {
            stopping_ = true;
            sendWaiting_ = sendWaiting;
        }
    }
    wake_.notify_one();
    // From the sender's own thread (for example, inside the result handler) the join is skipped,
    // since a thread cannot join itself; stop then returns without waiting.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

size_t CommandSender::sentCount() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

size_t CommandSender::supersededCount() const {
    std::lock_guard lock(mutex_);
    return superseded_;
}

void CommandSender::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // With sendWaiting, the loop goes on sending, paced as usual, until the queue is empty.
        if (stopping_ && (!sendWaiting_ || queue_.empty()))
            break;
        if (queue_.empty()) {
            // Spurious wakeups just go round the loop and test everything again.
            wake_.wait(lock);
            continue;
        }
        if (isLight(queue_.front().kind)) {
            // Its turn comes 100 ms after the last light or the opening; a newer command or a
            // stop may change what is at the front meanwhile, so look again after the wait.
            const auto due = pacer_.lastCommandTime() + CommandPacer::kGap;
            if (CommandPacer::Clock::now() < due) {
                wake_.wait_until(lock, due);
                continue;
            }
        }
        Command command = queue_.front();
        queue_.pop_front();
        // sending_ is set before unlocking, so waitUntilIdle does not see the empty queue and
        // return while this command is still in flight.
        sending_ = true;
        lock.unlock();

        Result result = execute(command);

        lock.lock();
        if (isLight(command.kind))
            pacer_.markSent(); // whatever the result, as every paced command
        ++sent_;
        lock.unlock();
        // The handler runs without mutex_ held, so a handler that gives a new command does not
        // block on the lock.
        if (onResult_)
            onResult_(result);
        lock.lock();
        sending_ = false;
        if (queue_.empty())
            idle_.notify_all();
    }
    queue_.clear(); // not sent: the stop said so
    sending_ = false;
    idle_.notify_all();
}

CommandSender::Result CommandSender::execute(const Command& command) {
    Result result;
    result.kind = command.kind;
    result.report = command.report;
    switch (command.kind) {
    case Kind::MainLight:
    case Kind::SideLight:
        result.delivered = channel_.SetFeature(command.report);
        break;
    case Kind::VersionRequest:
        result.version = readFirmwareVersion(channel_);
        // delivered depends only on whether an answer came back.
        result.delivered = result.version.has_value();
        break;
    case Kind::FactoryRestore:
        result.bytesWritten = keylume::sendFactoryRestore(channel_);
        // delivered holds only when the whole report was written, not just part of it.
        result.delivered = result.bytesWritten == command.report.size();
        break;
    }
    return result;
}

} // namespace keylume
