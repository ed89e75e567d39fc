#pragma once
// The program's side of the virtual keyboard device: finds it among the HID interfaces, keeps
// which keys, buttons, media and system keys are down, and writes each changed report as one
// 64-byte output block. One instance per process (registry slot 0).
//
// Thread safety: every public call may come from any thread. A report change and the write of
// that report happen under one lock, so concurrent presses never lose a change and every write
// carries a consistent report.

#include "binding/IVHidevProxy.h"
#include "platform/HidBackend.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace keylume {

class VHidev : public IVHidevProxy {
public:
    static constexpr int kRegistrySlot = 0;

    static constexpr int32_t kVendorId = 0xDEED;
    static constexpr int32_t kProductId = 0xFEED;
    static constexpr uint16_t kUsagePage = 0xFF00;
    static constexpr uint16_t kUsage = 0x01;

    static constexpr size_t kBlockSize = 64;
    static constexpr uint8_t kBlockReportId = 0x05; // the device's vendor output report

    static constexpr uint8_t kKeyboardId = 1;
    static constexpr uint8_t kMouseId = 2;
    static constexpr uint8_t kConsumerId = 3;
    static constexpr uint8_t kSystemId = 4;

    static constexpr size_t kKeyboardSize = 33; // reserved byte, 256-bit key bitmap
    static constexpr size_t kMouseSize = 4;     // buttons, X, Y, wheel
    static constexpr size_t kConsumerSize = 2;  // one usage, little-endian
    static constexpr size_t kSystemSize = 2;

    using Block = std::array<uint8_t, kBlockSize>;

    // The backend must outlive this object. Nothing is opened until open().
    explicit VHidev(platform::HidBackend& backend);
    ~VHidev() override;
    VHidev(const VHidev&) = delete;
    VHidev& operator=(const VHidev&) = delete;

    // Closes the device if open, then searches the present HID interfaces for the virtual
    // device's vendor collection and keeps the first match open. Search diagnostics go to stdout.
    bool open();
    bool isOpen() const;
    // After an open() that failed: whether the device is there but this user may not open it
    // (its service runs; the node is the active seat's user's), rather than missing.
    bool refused() const;

    // One output block to the device. False when the device is not open or the write failed.
    bool writeReport(const uint8_t* data, size_t length, uint8_t reportId) override;

    // Sets or clears one usage in its report and writes that whole report. False when the write
    // failed or the usage has no place in any report (nothing is written then).
    bool pressUsage(uint16_t usagePage, uint16_t usage, bool down);

    // Clears all four reports and writes them: keyboard, mouse, consumer, system.
    void releaseAll();

    // The 64-byte block that carries data as report reportId: 0x05, the id, the data, zeros.
    // With id 0 the data starts at offset 1. Data longer than the block holds is cut.
    static Block buildBlock(const uint8_t* data, size_t length, uint8_t reportId);

private:
    bool writeLocked(const uint8_t* data, size_t length, uint8_t reportId);
    bool writeMouseLocked();

    platform::HidBackend& backend_;
    mutable std::mutex mutex_; // guards the handle and the four reports
    std::unique_ptr<platform::HidHandle> device_;
    bool refused_ = false;
    std::array<uint8_t, kKeyboardSize> keyboard_{};
    std::array<uint8_t, kMouseSize> mouse_{};
    std::array<uint8_t, kConsumerSize> consumer_{};
    std::array<uint8_t, kSystemSize> system_{};
};

} // namespace keylume
