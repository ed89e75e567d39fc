#include "binding/BindingEngine.h"

#include "binding/FilterMonitor.h"
#include "binding/InterceptList.h"
#include "binding/VHidev.h"
#include "platform/ThreadTiming.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace keylume {
namespace {

constexpr uint16_t kKeyboardPage = 0x07;

// How late a macro step may be and still be made up by the following steps' waits.
constexpr std::chrono::milliseconds kCatchUp{20};

bool isPlayingMode(PlayMode mode) {
    switch (mode) {
    case PlayMode::Count:
    case PlayMode::WhileHeld:
    case PlayMode::Toggle:
    case PlayMode::UntilOtherKey:
    case PlayMode::UntilAnyKey:
    case PlayMode::UntilReplaced:
        return true;
    default:
        return false;
    }
}

} // namespace

BindingEngine::BindingEngine(const BindingTable& table, VHidev& vhidev)
    : table_(table), vhidev_(vhidev) {
    playback_.setRunCallback(this, &BindingEngine::playBinding);
    playback_.setUserData(&current_, 0);
}

BindingEngine::~BindingEngine() {
    detach();
    stopPlayback();
    vhidev_.releaseAll();
}

bool BindingEngine::start(HidUsbFilter::FilterMonitor& monitor) {
    if (monitor_ != &monitor)
        detach();
    monitor_ = &monitor;
    monitor.addListener(this, &BindingEngine::onKeyEvent);
    monitor.open();
    const bool running = monitor.start();
    sendInterceptList();
    return running;
}

void BindingEngine::detach() {
    if (!monitor_)
        return;
    monitor_->removeListener(this, &BindingEngine::onKeyEvent);
    monitor_ = nullptr;
    releaseAllHeld();
}

bool BindingEngine::sendInterceptList() {
    if (!monitor_)
        return false;
    const auto bindings = table_.snapshot();
    std::vector<uint32_t> codes;
    codes.reserve(bindings->size());
    for (const auto& binding : *bindings)
        codes.push_back(binding.code);
    return HidUsbFilter::setInterceptList(*monitor_, codes);
}

void BindingEngine::stopPlayback() {
    std::lock_guard control(control_);
    stopPlaybackLocked();
}

void BindingEngine::stopPlaybackLocked() {
    playback_.stop();
    // The thread has ended, its keys released. Forgetting the binding here too covers a playback
    // stopped before its first pass: its rules must not outlive it and eat the next press.
    std::lock_guard lock(playback_);
    current_.reset();
    playing_.store(false);
}

void BindingEngine::startPlayback(BindingList::Entry binding) {
    std::lock_guard control(control_);
    stopPlaybackLocked();
    {
        std::lock_guard lock(playback_);
        current_ = std::move(binding);
    }
    playing_.store(true);
    if (playback_.start(this) != 0) {
        std::lock_guard lock(playback_);
        current_.reset();
        playing_.store(false);
    }
}

bool BindingEngine::applyPlaybackRules(uint32_t key, bool down) {
    uint32_t code;
    PlayMode mode;
    {
        std::lock_guard lock(playback_);
        if (!current_)
            return false; // nothing plays: no rules
        code = current_->code;
        mode = current_->play;
    }
    switch (mode) {
    case PlayMode::WhileHeld:
        if (down || key != code)
            return false;
        break;
    case PlayMode::Toggle:
        if (!down || key != code)
            return false;
        break;
    case PlayMode::UntilOtherKey:
        if (!down)
            return false;
        if (key == code)
            return true; // the playback goes on
        break;
    case PlayMode::UntilAnyKey:
        if (!down)
            return false;
        break;
    default:
        return false;
    }
    stopPlayback();
    return true;
}

int BindingEngine::onKeyEvent(uint8_t usagePage, uint16_t usage, bool down) {
    const uint32_t key = uint32_t(usagePage) << 16 | usage;
    // A release lets go of what the press pressed, from memory: the table may have changed since,
    // and a release that stops a playback must not keep the key's Direct target down either.
    if (!down)
        releaseHeld(key);
    if (applyPlaybackRules(key, down) || !down)
        return 0; // a release does nothing more: playbacks start on presses only
    // A consistent view of the table: the window thread may change it meanwhile.
    const auto bindings = table_.snapshot();
    for (const auto& entry : bindings->entries()) {
        const KeyBinding& binding = *entry;
        if (binding.code != key)
            continue;
        if (binding.play == PlayMode::Direct) {
            if (binding.steps.empty())
                continue;
            const uint32_t target = binding.steps.front().code;
            {
                std::lock_guard lock(heldMutex_);
                auto it = std::find_if(held_.begin(), held_.end(),
                                       [&](const HeldKey& h) { return h.key == key; });
                if (it == held_.end())
                    it = held_.insert(held_.end(), HeldKey{key, {}});
                if (std::find(it->targets.begin(), it->targets.end(), target) == it->targets.end())
                    it->targets.push_back(target);
            }
            pressDirect(target, true);
        } else if (isPlayingMode(binding.play)) {
            startPlayback(entry);
        }
    }
    return 0;
}

void BindingEngine::pressDirect(uint32_t target, bool down) {
    vhidev_.pressUsage(uint16_t(target >> 16), uint16_t(target), down);
}

void BindingEngine::releaseHeld(uint32_t key) {
    std::vector<uint32_t> release;
    {
        std::lock_guard lock(heldMutex_);
        auto it = std::find_if(held_.begin(), held_.end(),
                               [&](const HeldKey& h) { return h.key == key; });
        if (it == held_.end())
            return;
        std::vector<uint32_t> targets = std::move(it->targets);
        held_.erase(it);
        for (uint32_t target : targets) {
            const bool stillHeld = std::any_of(held_.begin(), held_.end(), [&](const HeldKey& h) {
                return std::find(h.targets.begin(), h.targets.end(), target) != h.targets.end();
            });
            if (!stillHeld)
                release.push_back(target);
        }
    }
    for (uint32_t target : release)
        pressDirect(target, false);
}

void BindingEngine::releaseAllHeld() {
    std::vector<HeldKey> held;
    {
        std::lock_guard lock(heldMutex_);
        held.swap(held_);
    }
    for (const HeldKey& h : held)
        for (uint32_t target : h.targets)
            pressDirect(target, false);
}

void BindingEngine::pressStep(uint32_t code, bool down) {
    uint16_t page = uint16_t(code >> 16);
    if (page == 0)
        page = kKeyboardPage;
    vhidev_.pressUsage(page, uint16_t(code), down);
}

int BindingEngine::playBinding(IEasyThread* thread, void*) {
    using Clock = std::chrono::steady_clock;

    // This thread's wake-ups are the steps' timing: ask once per thread that the system does not
    // delay them to batch them with others. Without it the waits just keep the default slack.
    thread_local const bool finestSlack = platform::useFinestTimerSlack();
    (void)finestSlack;

    BindingList::Entry binding; // held for the whole playback: its steps are read in place
    {
        std::lock_guard lock(*thread);
        binding = current_;
    }
    if (!binding) {
        // Idle: nothing to do until this playback is stopped for the next one.
        playing_.store(false);
        thread->waitFor(IEasyThread::kInfinite);
        return 0;
    }
    const std::vector<MacroStep>& steps = binding->steps;
    const uint32_t passes = binding->repeat;
    const bool endless = binding->play != PlayMode::Count;
    if (!endless && passes == 0) {
        // Nothing to play and nothing pressed.
        std::lock_guard lock(*thread);
        current_.reset();
        playing_.store(false);
        return 0;
    }

    if (steps.empty() && endless) {
        // An endless playback of nothing: wait for its stop instead of spinning through empty
        // passes.
        thread->waitFor(IEasyThread::kInfinite);
    } else {
        // Steps keep to a schedule: each step is due its delay (at least 1 ms) after the previous
        // one was due, the first when the playback begins. A step waits until the next one is due,
        // but at least half its delay after its own write: a late wake-up (the system's timer, or a
        // loaded machine handing out its processors in slices of a few ms) is made up by the
        // following waits, so it neither adds up over a long macro nor passes on to the next
        // 1 ms step, and steps still never come out back to back. A step written more than
        // kCatchUp late and after the next one was due (a write that hung, a machine that
        // stalled) restarts the schedule from itself: the steps after it keep their delays
        // rather than rush to catch up.
        Clock::time_point next = Clock::now(); // when the step about to be written is due
        uint32_t left = passes;
        while (endless || left-- > 0) {
            if (thread->isStopping())
                break;
            for (const MacroStep& step : steps) {
                if (thread->isStopping())
                    break;
                pressStep(step.code, step.pressed());
                const auto now = Clock::now();
                const auto delay = std::chrono::milliseconds(std::max<uint32_t>(step.delay, 1));
                const bool stalled = now >= next + std::max<Clock::duration>(delay, kCatchUp);
                const Clock::time_point due = stalled ? now : next;
                next = due + delay;
                // The floor in microseconds: half of a 1 ms step is no 0.
                thread->waitUntil(std::max(next, now + std::chrono::microseconds(delay) / 2));
            }
        }
    }

    {
        std::lock_guard lock(*thread);
        current_.reset();
    }
    // Every key that the binding can have pressed ends up, stopped or finished.
    for (const MacroStep& step : steps) {
        if (step.pressed())
            pressStep(step.code, false);
    }
    playing_.store(false);
    return 0;
}

} // namespace keylume
