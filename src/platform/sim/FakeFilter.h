#pragma once
// An in-process filter driver for tests: they feed it key changes and read back the controls
// and the intercept list it received. Every open handle shares one queue of key changes; a
// read on any handle takes the oldest.

#include "platform/FilterPort.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace keylume::sim {

class FakeFilter : public platform::FilterPort {
public:
    struct Control {
        uint32_t code = 0;
        std::vector<uint8_t> input;
        int handle = 0; // which open() made the handle, from 1
    };

    FakeFilter();
    ~FakeFilter() override;

    // Whether open() finds the device (true at first).
    void setPresent(bool present);
    // Takes the device away: open() fails and every open handle's reads end with Closed.
    void unplug();

    // Queues one key change; a pending read completes with it.
    void pushEvent(uint8_t usagePage, uint16_t usage, uint8_t flags);
    void pushBytes(const std::array<uint8_t, 4>& bytes);
    // Queues the filter's notice that the panic chord let the keyboard go.
    void pushReleased();

    std::vector<Control> controls() const;
    // The input of the last intercept-list control; empty when none came.
    std::vector<uint8_t> interceptList() const;
    // Handles made so far, and how many of them still exist.
    int openedHandles() const;
    int liveHandles() const;
    // For each key change taken so far, the handle whose read took it.
    std::vector<int> takenBy() const;
    // Waits until a read is blocked on the given handle (0: any). False on time-out.
    bool waitForPendingRead(int handle, std::chrono::milliseconds timeout) const;
    // Waits until every queued key change has been taken. False on time-out.
    bool waitUntilDrained(std::chrono::milliseconds timeout) const;

    std::shared_ptr<platform::FilterHandle> open(const std::string& path, uint32_t access) override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace keylume::sim
