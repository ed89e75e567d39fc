#include "ui/macro/MacroRecorder.h"

#include "binding/FilterMonitor.h"
#include "binding/KeyNameTable.h"
#include "binding/MacroLibrary.h"
#include "ui/macro/KeyAndDelayAdapter.h"

#include <algorithm>
#include <new>
#include <string>

namespace keylume::ui {

MacroRecorder::MacroRecorder(MacroLibrary& library, KeyAndDelayAdapter& steps,
                             HidUsbFilter::FilterMonitor& monitor, Clock clock)
    : library_(library), steps_(steps), monitor_(monitor), clock_(std::move(clock)) {}

void MacroRecorder::start() {
    active_ = monitor_.start();
    if (active_)
        monitor_.setValue(0);
}

void MacroRecorder::stop() {
    monitor_.stop();
    active_ = false;
}

void MacroRecorder::resume() {
    if (active_)
        start();
}

bool MacroRecorder::record(uint32_t code, bool down) {
    MacroGroup* group = steps_.group();
    const int count = group ? group->stepCount() : 0;
    if (!down && count == 0)
        return false; // the release of a key pressed before recording started
    const int32_t now = clock_();
    if (count >= 1) {
        // The old last step of a group recorded in an earlier dialog keeps its delay until an
        // event of this dialog gives it one to measure.
        const bool measurable = library_.delayMode != 0 || lastEventTime_ != -1;
        if (measurable) {
            uint32_t delay = 0;
            if (library_.delayMode == 0)
                delay = static_cast<uint32_t>(std::max<int64_t>(0, int64_t{now} - lastEventTime_));
            else if (library_.delayMode == 1)
                delay = static_cast<uint32_t>(std::max(0, library_.fixedDelay));
            steps_.setStepDelay(count - 1, delay);
        }
    }
    try {
        steps_.addStep(code, down ? 1 : 0, 0, std::string(KeyNameTable::name(code)));
    } catch (const std::bad_alloc&) {
        // Out of memory: the step is lost and the event counts as handled.
    }
    lastEventTime_ = now;
    return true;
}

} // namespace keylume::ui
