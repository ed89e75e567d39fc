#pragma once
// The channel to the keyboard's command interface: open it (by path, or by ids through the
// search), exchange 8-byte feature reports, write 8-byte output reports, close it.
//
// Every operation runs under the named lock of its kind ("HidDevice::Open", "HidDevice::Close",
// "HidDevice::Write", "HidDevice::GetFeature", "HidDevice::SetFeature"), shared by every channel of
// every process of the user, so that two threads or two programs never run the same kind of
// operation on the keyboard at once. Operations of different kinds may overlap; a Close during a
// feature report lets that report finish on the old handle before the handle goes away.
// Trace lines go to standard output.

#include "hid/HidInterfaces.h"
#include "hid/HidReport.h"
#include "platform/HidBackend.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace keylume {

class HidDevice {
public:
    static constexpr std::chrono::milliseconds kWriteTimeout{3000};

    explicit HidDevice(platform::HidBackend& backend) : backend_(backend) {}
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    // Opens the interface at path. access packs the desired access in its top byte and the share
    // mode in its low byte (the program passes platform::kReadWriteShared). An open channel is
    // closed first, so a failed open leaves the channel closed. False for an empty path or when
    // the interface does not open.
    bool Open(const std::string& path, uint32_t access);

    // Opens the first interface that findHidInterfaces gives for filter. False, with the channel
    // untouched, when none is found; otherwise the result of Open by path. versionNumber, when
    // given, receives the found interface's release number.
    bool Open(const HidInterfaceFilter& filter, uint32_t access, uint16_t* versionNumber = nullptr);

    void Close();
    bool isOpen() const;

    // Reads feature report report[0] into all 8 bytes. False on a closed channel or failure.
    bool GetFeature(HidReport& report);
    // Sends the 8 bytes as a feature report. False on a closed channel or failure.
    bool SetFeature(const HidReport& report);
    // Sends the report as an output report (cut to the interface's output report length when that
    // is known and shorter), waiting at most kWriteTimeout. Returns the bytes written, 0 on a
    // closed channel, failure or time-out. A timed-out write is finished or cancelled by the
    // backend before the next one starts.
    size_t Write(const HidReport& report);

    // Capabilities of the open interface, read when it was opened; all 0 when unknown.
    platform::HidCaps caps() const;

private:
    std::shared_ptr<platform::HidHandle> handle() const;

    platform::HidBackend& backend_;
    mutable std::mutex handleMutex_; // guards handle_ and caps_ themselves, never held during I/O
    std::shared_ptr<platform::HidHandle> handle_;
    platform::HidCaps caps_;
    uint32_t traceId_ = 0; // the number the trace lines show for the open handle
};

} // namespace keylume
