#pragma once
// The binding engine wired as the window wires it: a binding table loaded from record.xml, the
// real VHidev over the simulated virtual keyboard, and a FilterMonitor over the fake filter. Tests
// feed key changes into the fake filter and read back every block the virtual keyboard received,
// each rendered as a short token:
//   kB    keyboard report with B down      kBD  B and D down      k-   nothing down
//   cE9   consumer report with usage 0xE9  c-   no media key
//   m, s  the mouse and the system report
// The tokens of a transcript are written one after the other ("kBk-k-"), so a pattern can be a
// regular expression over them with spaces for readability.

#include "support/SettingsFileFixture.h"

#include "binding/BindingEngine.h"
#include "binding/BindingTable.h"
#include "binding/FilterMonitor.h"
#include "binding/VHidev.h"
#include "platform/sim/FakeFilter.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimVirtualHid.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace keylume::test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Keys by name: single capital letters are keyboard keys ("A" is 0x00070004); "Vol" is the
// consumer key Volume Up; "0x..." any key code.
inline uint32_t keyCode(const std::string& name) {
    if (name == "Vol")
        return 0x000C00E9;
    if (name.rfind("0x", 0) == 0)
        return uint32_t(std::stoul(name, nullptr, 16));
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return 0x00070004 + uint32_t(name[0] - 'A');
    throw std::invalid_argument("unknown key name " + name);
}

// One binding: bound key, play mode, steps as "+B/10 -B/10" (press or release, key, delay in ms;
// the delay may be left out for 0), repeat.
struct BindingSpec {
    std::string key;
    PlayMode play;
    std::string steps;
    uint32_t repeat = 0;
};

// record.xml text for the bindings, in order (duplicates of a key stay: the table loads them all).
inline std::string recordXml(const std::vector<BindingSpec>& bindings) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\"?>\n" << std::hex;
    for (const auto& b : bindings) {
        xml << "<record code=\"" << keyCode(b.key) << "\" play=\"" << std::dec
            << static_cast<int32_t>(b.play) << "\" type=\"0\" repeat=\"" << b.repeat << std::hex
            << "\">\n";
        std::istringstream steps(b.steps);
        std::string step;
        while (steps >> step) {
            const auto slash = step.find('/');
            const std::string name =
                step.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
            const uint32_t delay =
                slash == std::string::npos ? 0 : uint32_t(std::stoul(step.substr(slash + 1)));
            xml << "\t<item code=\"" << keyCode(name) << "\" state=\"" << (step[0] == '+' ? 1 : 0)
                << "\" delay=\"" << std::dec << delay << std::hex << "\"/>\n";
        }
        xml << "</record>\n";
    }
    return xml.str();
}

// Counts the events the monitor delivered after the engine (it is called after the engine, so an
// event it has seen has been dispatched).
class Sentinel {
public:
    int onKeyEvent(uint8_t, uint16_t, bool) {
        std::lock_guard lock(mutex_);
        ++seen_;
        changed_.notify_all();
        return 0;
    }
    bool waitFor(size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return seen_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t seen_ = 0;
};

struct TimedBlock {
    std::vector<uint8_t> block;
    sim::VirtualHidState state;
    Clock::time_point at;
};

inline std::string token(const TimedBlock& b) {
    char buf[16];
    switch (b.block.at(1)) {
    case VHidev::kKeyboardId: {
        std::string t = "k";
        for (uint8_t usage : b.state.keysDown()) {
            if (usage >= 4 && usage < 4 + 26)
                t += char('A' + usage - 4);
            else {
                std::snprintf(buf, sizeof buf, "<%02X>", usage);
                t += buf;
            }
        }
        return t.size() == 1 ? "k-" : t;
    }
    case VHidev::kConsumerId:
        if (b.state.consumer == 0)
            return "c-";
        std::snprintf(buf, sizeof buf, "c%X", b.state.consumer);
        return buf;
    case VHidev::kMouseId:
        return "m";
    default:
        return "s";
    }
}

class EngineRig {
public:
    explicit EngineRig(const std::vector<BindingSpec>& bindings) {
        writeFile(folder / "record.xml", recordXml(bindings));
        table.load(folder / "record.xml");
        backend.attach(device);
        vhidev.open();
        device->setListener(
            [this](const sim::SimVirtualHid::Block& block, const sim::VirtualHidState& state) {
                std::chrono::milliseconds stall{0};
                {
                    std::lock_guard lock(mutex_);
                    blocks_.push_back({block, state, Clock::now()});
                    if (blocks_.size() == stallBlock_)
                        stall = stallFor_;
                    changed_.notify_all();
                }
                // The listener runs on the writing thread: sleeping here is a write that hangs.
                if (stall.count() > 0)
                    std::this_thread::sleep_for(stall);
            });
        monitor.addListener(&sentinel, &Sentinel::onKeyEvent);
        engine.emplace(table, vhidev);
        started = engine->start(monitor);
    }
    ~EngineRig() {
        engine.reset();
        device->setListener(nullptr);
    }

    // Pushes one key change and waits until the engine has dispatched it.
    bool key(const std::string& name, bool down) {
        const uint32_t code = keyCode(name);
        filter.pushEvent(uint8_t(code >> 16), uint16_t(code), down ? 1 : 0);
        return sentinel.waitFor(++pushed_);
    }
    // The write of the n-th block (counting from 1) returns only after the given time, as a
    // device that stalls or a machine under load would make it.
    void stallWrite(size_t n, std::chrono::milliseconds time) {
        std::lock_guard lock(mutex_);
        stallBlock_ = n;
        stallFor_ = time;
    }
    bool waitForBlocks(size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return blocks_.size() >= count; });
    }
    bool waitUntilIdle(std::chrono::milliseconds limit = 5s) {
        const auto end = Clock::now() + limit;
        while (engine->isPlaying()) {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    std::vector<TimedBlock> blocks() const {
        std::lock_guard lock(mutex_);
        return blocks_;
    }
    std::string transcript() const {
        std::string t;
        for (const auto& b : blocks())
            t += token(b);
        return t;
    }

    TempFolder folder;
    BindingTable table;
    sim::SimHidBackend backend;
    std::shared_ptr<sim::SimVirtualHid> device = std::make_shared<sim::SimVirtualHid>();
    VHidev vhidev{backend};
    sim::FakeFilter filter;
    Sentinel sentinel; // before the monitor: outlives its thread
    HidUsbFilter::FilterMonitor monitor{filter};
    std::optional<BindingEngine> engine; // after the monitor: goes first
    bool started = false;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TimedBlock> blocks_;
    size_t pushed_ = 0;
    size_t stallBlock_ = 0;
    std::chrono::milliseconds stallFor_{0};
};

} // namespace keylume::test
