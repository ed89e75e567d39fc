#include "drivers/vhidev/VhidevDevice.h"

#include "drivers/vhidev/VhidevReports.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>

namespace keylume::vhidev {
namespace {

// uhid_event is over 4 KiB: keep it off the stack of the serving loop.
std::unique_ptr<uhid_event> blankEvent(uint32_t type) {
    auto ev = std::make_unique<uhid_event>();
    std::memset(ev.get(), 0, sizeof *ev);
    ev->type = type;
    return ev;
}

} // namespace

bool VhidevDevice::create() {
    auto ev = blankEvent(UHID_CREATE2);
    auto& c = ev->u.create2;
    std::snprintf(reinterpret_cast<char*>(c.name), sizeof c.name, "Keylume virtual keyboard");
    std::snprintf(reinterpret_cast<char*>(c.phys), sizeof c.phys, "keylume-vhidev");
    const auto rd = reportDescriptor();
    std::memcpy(c.rd_data, rd.data(), rd.size());
    c.rd_size = static_cast<uint16_t>(rd.size());
    c.bus = kBusVirtual;
    c.vendor = kVendorId;
    c.product = kProductId;
    c.version = 0x0100;
    c.country = 0;
    return link_.send(*ev);
}

bool VhidevDevice::destroy() {
    return link_.send(*blankEvent(UHID_DESTROY));
}

bool VhidevDevice::sendInput(const uint8_t* block, size_t length) {
    const auto report = blockToInputReport({block, length});
    if (!report)
        return true; // not a block of ours: nothing to type
    auto ev = blankEvent(UHID_INPUT2);
    ev->u.input2.size = static_cast<uint16_t>(report->size());
    std::memcpy(ev->u.input2.data, report->data(), report->size());
    return link_.send(*ev);
}

bool VhidevDevice::handle(const uhid_event& event) {
    switch (event.type) {
    case UHID_OUTPUT: {
        const auto& out = event.u.output;
        if (out.rtype != UHID_OUTPUT_REPORT)
            return true;
        return sendInput(out.data, std::min<size_t>(out.size, UHID_DATA_MAX));
    }
    case UHID_SET_REPORT: {
        // Writers that go through the set-report path still reach the keyboard; anything
        // but our output report is refused so the caller does not wait for a time-out.
        const auto& req = event.u.set_report;
        const bool ours = req.rtype == UHID_OUTPUT_REPORT && req.rnum == kBlockReportId;
        auto reply = blankEvent(UHID_SET_REPORT_REPLY);
        reply->u.set_report_reply.id = req.id;
        reply->u.set_report_reply.err = ours ? 0 : EIO;
        if (ours && !sendInput(req.data, std::min<size_t>(req.size, UHID_DATA_MAX)))
            return false;
        return link_.send(*reply);
    }
    case UHID_GET_REPORT: {
        // The device has no reports to read back.
        auto reply = blankEvent(UHID_GET_REPORT_REPLY);
        reply->u.get_report_reply.id = event.u.get_report.id;
        reply->u.get_report_reply.err = EIO;
        return link_.send(*reply);
    }
    default: // start, stop, open, close: nothing to do
        return true;
    }
}

bool VhidevDevice::serve(int stopFd) {
    auto ev = blankEvent(0);
    for (;;) {
        pollfd fds[2] = {{link_.fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].revents != 0)
            return true;
        if (fds[0].revents & POLLIN) {
            if (!link_.receive(*ev) || !handle(*ev))
                return false;
        } else if (fds[0].revents != 0) {
            return false; // hang-up or error on the link
        }
    }
}

} // namespace keylume::vhidev
