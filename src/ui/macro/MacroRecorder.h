#pragma once
// Recording onto a macro group: key events from the filter monitor become steps of the group the
// step table shows. While recording, the monitor runs (each start followed by setValue(0)).
//
// Step delays come from the clock (milliseconds since the program started): in real-delay mode
// (0) the time since the last recorded event, in fixed mode (1) the fixed delay, else 0. A step's
// delay is the wait after it, so each event sets the delay of the step before it. The first
// event recorded onto a group that already has steps, before anything was recorded by this
// recorder, leaves the old last step's delay as it was.

#include <cstdint>
#include <functional>

namespace keylume {
class MacroLibrary;
namespace HidUsbFilter {
class FilterMonitor;
}
} // namespace keylume

namespace keylume::ui {

class KeyAndDelayAdapter;

class MacroRecorder {
public:
    // Milliseconds since the program started.
    using Clock = std::function<int32_t()>;

    // The library gives the delay mode and the fixed delay; steps is the group recorded onto.
    MacroRecorder(MacroLibrary& library, KeyAndDelayAdapter& steps,
                  HidUsbFilter::FilterMonitor& monitor, Clock clock);

    // Recording on: the monitor is started. Active only when it started.
    void start();
    // Recording off: the monitor is stopped.
    void stop();
    // The macro page is shown again: recording that was on starts the monitor again.
    void resume();
    bool active() const { return active_; }

    // A key event as a step of the group shown. False when it is no step: the release of a key
    // pressed before the group had any step.
    bool record(uint32_t code, bool down);

private:
    MacroLibrary& library_;
    KeyAndDelayAdapter& steps_;
    HidUsbFilter::FilterMonitor& monitor_;
    Clock clock_;
    int32_t lastEventTime_ = -1; // nothing recorded yet
    bool active_ = false;
};

} // namespace keylume::ui
