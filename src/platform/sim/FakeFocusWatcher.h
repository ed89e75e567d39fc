#pragma once
// A focused window a test sets: fire() delivers to the handler on the caller's thread. start()
// delivers nothing by itself (a test fires the window focused at the start, as the real
// watcher's thread would), and answers as configured, for a desktop without the signal.

#include "platform/FocusWatcher.h"

#include <mutex>

namespace keylume::sim {

class FakeFocusWatcher : public platform::FocusWatcher {
public:
    // How the next start() answers: false with why for a desktop that gives no signal.
    void setStartResult(bool ok, std::string why = {});

    bool start(Handler handler) override;
    void stop() override;
    std::string why() const override;

    // Delivers window as it stands (no check for repeats), when started; false when not.
    bool fire(const platform::FocusedWindow& window);
    bool isStarted() const;
    int startCount() const;

private:
    mutable std::mutex mutex_;
    Handler handler_;
    bool startResult_ = true;
    std::string why_;
    int starts_ = 0;
};

} // namespace keylume::sim
