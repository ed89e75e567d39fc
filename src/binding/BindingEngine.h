#pragma once
// The key binding engine: makes re-bound keys do their work. The filter monitor's thread hands it
// every key change (onKeyEvent); a Direct binding presses or releases its one key on the virtual
// keyboard at once, every other play mode hands a copy of the binding to the playback thread
// (playBinding), which types the steps with their delays as often as the play mode says and
// releases every key it can have pressed when it ends. At most one binding plays at a time; a new
// playback stops the running one first.
//
// Who owns what: the window (or any other front end) owns one engine and one FilterMonitor; the
// engine owns the playback thread and the binding being played. The binding table and the virtual
// keyboard are the process-wide ones and outlive the engine; the monitor must outlive the engine
// too (declare it first), or be let go with detach() before it goes.
//
// Typical use, once the settings are loaded:
//   BindingEngine engine(table, vhidev);
//   engine.start(monitor);         // register, open the filter, start its thread, send the keys
//   ...                            // after every change of the table on the window thread:
//   engine.sendInterceptList();
//   engine.stopPlayback();         // factory restore
//   // destruction: off the monitor, playback stopped, every virtual key released
//
// Play modes, for a press of the bound key (a release does nothing unless said):
//   Direct        presses the first step's key; the release of the bound key releases it
//   Count         (re)starts `repeat` passes
//   WhileHeld     (re)starts endless passes; the release of the bound key stops them
//   Toggle        starts endless passes; a press of the same key stops them instead
//   UntilOtherKey starts endless passes; the next press of any other key stops them
//   UntilAnyKey   starts endless passes; the next press of any key stops them
//   UntilReplaced (re)starts endless passes; only another playback, stopPlayback() or the end of
//                 the engine stops them
// Other values do nothing. The event that stops a playback (the release for WhileHeld, the press
// for the others), and a press of the bound key during UntilOtherKey, go no further: the key's
// own bindings do not see it. Otherwise every binding with the key's code acts, in table order.
//
// Direct keys: the engine remembers, for each physical key held, the keys its press pressed, and
// its release releases exactly those, whatever the table says by then (a reload, a clear or the
// factory restore between press and release must not leave a key down), even when the release
// also stops a playback. A key that another held key also pressed stays down until both are up,
// as two keys of one keyboard would; a release whose press pressed nothing releases nothing.
//
// Steps: each step presses (state non-zero) or releases its key on the key's own usage page (page
// 0 counts as the keyboard page), then waits its delay, at least 1 ms. Delays are kept against a
// schedule on the steady clock from the playback's start, so a long playback does not drift: step
// k is never written before that start plus the delays of the k steps before it, a slow write or
// a late wake-up (the first write, on a fresh thread, among them) is made up by the following
// waits, and yet every step waits at least half its delay after its own write, so steps never
// come out back to back. A step more than 20 ms late and later than the next one was due restarts
// the schedule from itself, so the steps after a stall keep their delays. An endless playback
// without steps just waits for its stop. Between playbacks the playback thread sleeps until the
// next one; an idle engine wakes no thread. The playback thread asks for the finest timer slack
// the system gives (platform/ThreadTiming.h), so its wake-ups are not held back to be batched
// with others.

#include "binding/BindingTable.h"
#include "binding/EasyThread.h"
#include "binding/KeyBinding.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace keylume {

class VHidev;

namespace HidUsbFilter {
class FilterMonitor;
}

class BindingEngine {
public:
    // Nothing runs until start() or the first onKeyEvent().
    BindingEngine(const BindingTable& table, VHidev& vhidev);
    // detach(), stopPlayback(), then every virtual key released.
    ~BindingEngine();
    BindingEngine(const BindingEngine&) = delete;
    BindingEngine& operator=(const BindingEngine&) = delete;

    // Window thread. Registers onKeyEvent with the monitor (at the front of its listeners), opens
    // the filter device, (re)starts the monitor's thread and sends the intercept list. Let go of a
    // monitor given before. True when the monitor's thread runs; a missing filter device is no
    // failure here (the bindings then do nothing until the device opens).
    bool start(HidUsbFilter::FilterMonitor& monitor);
    // Window thread. Takes onKeyEvent off the monitor, waiting for an event in delivery, and
    // releases the keys that held Direct keys pressed (their releases will not come here); the
    // monitor keeps running. Nothing when not started.
    void detach();

    // Window thread. Sends the codes of the binding table, in table order, as the keys the filter
    // withholds. Call after every change of the table. False when not started or the filter
    // device is closed.
    bool sendInterceptList();

    // Any thread but the playback thread. Stops a running playback (its keys are released before
    // this returns) and forgets it. Returns at once when nothing plays.
    void stopPlayback();

    // True from the start of a playback until its keys are released.
    bool isPlaying() const { return playing_.load(); }

    // The dispatch, called by the monitor for every key change; never consumes (always 0). Runs
    // on one thread at a time (the monitor's); it may block there while a playback stops.
    int onKeyEvent(uint8_t usagePage, uint16_t usage, bool down);

    // The playback thread's run function: plays the binding being played once, then idles until
    // stopped. Always 0. Called by the playback thread only.
    int playBinding(IEasyThread* thread, void* argument);

private:
    // The rules that a running playback applies to each event. True when the event stops here.
    bool applyPlaybackRules(uint32_t key, bool down);
    void startPlayback(BindingList::Entry binding);
    void stopPlaybackLocked();
    void pressStep(uint32_t code, bool down);
    void pressDirect(uint32_t target, bool down);
    // The keys that the physical key's press pressed, released; forgotten.
    void releaseHeld(uint32_t key);
    void releaseAllHeld();

    const BindingTable& table_;
    VHidev& vhidev_;
    HidUsbFilter::FilterMonitor* monitor_ = nullptr; // window thread only

    // A physical key held down and the keys that its press pressed through Direct bindings.
    struct HeldKey {
        uint32_t key;
        std::vector<uint32_t> targets;
    };
    // Guards held_: the dispatch keeps it, detach() releases what is left.
    std::mutex heldMutex_;
    std::vector<HeldKey> held_; // a handful at most: the keys held at once

    // Serialises stopping and starting playbacks (dispatch and window thread), so the binding
    // being played is only replaced while no playback runs. Never taken by the playback thread.
    std::mutex control_;
    // The binding being played, shared with the table rather than copied, so a long macro starts
    // without copying its steps: null when nothing plays. Guarded by playback_'s user lock.
    BindingList::Entry current_;
    std::atomic<bool> playing_{false};
    // Last member: destroyed (and so stopped) first.
    EasyThread playback_;
};

} // namespace keylume
