#pragma once
// The system's sleep and wake as logind announces them (PrepareForSleep on the system bus), for
// every front end. While a handler is set it holds a delay lock of logind's, so the system waits
// for us (at most logind's InhibitDelayMaxSec) before it sleeps; the lock goes with the last
// hold given to the handler. The bus is read on a thread of the watcher's own, started with the
// first handler; the handler runs there and should only post its work elsewhere. Without a
// system bus or logind nothing is ever delivered.

#include "platform/SleepWatcher.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace keylume::platform {

class LogindSleepWatcher final : public SleepWatcher {
public:
    // busAddress: the bus logind is on (tests give a private one); empty for the system bus.
    explicit LogindSleepWatcher(std::string busAddress = {});
    ~LogindSleepWatcher() override;
    LogindSleepWatcher(const LogindSleepWatcher&) = delete;
    LogindSleepWatcher& operator=(const LogindSleepWatcher&) = delete;

    // Any thread. Once it returns, the handler before it is no longer running nor called.
    void setHandler(Handler handler) override;

private:
    void read();
    void deliver(Change change, std::shared_ptr<void> hold);
    void wake();

    const std::string busAddress_;
    std::mutex mutex_; // handler_, and held while it runs
    Handler handler_;
    int wakeFd_ = -1; // eventfd: the reader looks at handler_ again, or ends
    bool stopping_ = false;
    std::thread reader_;
};

} // namespace keylume::platform
