#pragma once
// The HID port: what the program needs of the system's HID stack. One implementation per
// folder: linux/ (hidapi over hidraw) and sim/ (the simulated keyboard and virtual device).
//
// Paths are in the system's device path form that parseDevicePath reads
// ("...hid#vid_1234&pid_5678&mi_01&col02#..."): a backend whose native paths look different
// builds such a path and maps it back when opening.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace keylume::platform {

// One present HID interface (a USB interface, or one top-level collection of it).
struct HidEnumEntry {
    std::string path;
    int32_t vendorId = 0;
    int32_t productId = 0;
    int32_t interfaceNumber = -1;  // -1 when the interface has no number
    int32_t collectionNumber = -1; // -1 when the interface has one top-level collection
    uint16_t versionNumber = 0;    // release number; 0 when it could not be read
    uint16_t usagePage = 0;        // of the top-level collection; 0 when not read
    uint16_t usage = 0;
    // False when the interface is present but this user may not open it (its node's mode and
    // access list let only others in): an open would fail however often it is tried.
    bool mayOpen = true;
};

// Access mask as the callers pack it: desired access in the top byte, share mode in the low byte.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kShareRead = 1u;
constexpr uint32_t kShareWrite = 2u;
constexpr uint32_t kReadWriteShared = kGenericRead | kGenericWrite | kShareRead | kShareWrite;

struct HidCaps {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint16_t inputReportLength = 0; // bytes, report id included; 0 when unknown
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
};

// An open interface. Every call may come from any thread; the caller serialises calls of one kind.
class HidHandle {
public:
    virtual ~HidHandle() = default;
    // Reads the feature report whose id is report[0] into report[0..length). False on failure.
    virtual bool getFeature(uint8_t* report, size_t length) = 0;
    // Sends a feature report (report[0] is the id). False on failure.
    virtual bool setFeature(const uint8_t* report, size_t length) = 0;
    // Sends an output report, waiting at most timeout. Returns the bytes written, 0 on failure or
    // time-out. A timed-out request never overlaps the next write: the backend cancels it, or lets
    // the next write (within that write's own time-out) and the handle's destruction wait for it.
    virtual size_t write(const uint8_t* report, size_t length,
                         std::chrono::milliseconds timeout) = 0;
    virtual HidCaps caps() const = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Every present HID interface, in the system's enumeration order.
    virtual std::vector<HidEnumEntry> enumerate() = 0;
    // Opens an interface by path; nullptr when it cannot be opened.
    virtual std::unique_ptr<HidHandle> open(const std::string& path, uint32_t access) = 0;
};

} // namespace keylume::platform
