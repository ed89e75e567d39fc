/*
 * Wraps a backend handle so that every operation takes a shared_ptr copy under handleMutex_ and
 * runs its I/O without holding that mutex. Each public call first takes the NamedLock of its kind.
 * Open by filter takes "HidDevice::Open" and then calls Open by path, which takes the same lock
 * again on the same thread, so it relies on that lock being re-entrant. Open stores the handle,
 * its capabilities and a trace number together, and Write reads the last two back for its length
 * limit and its trace lines.
 */
#include "hid/HidDevice.h"

#include "hid/NamedMutex.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace keylume {
namespace {

// Shown in the open trace line when the backend gives no handle.
constexpr uint32_t kInvalidHandleTrace = 0xFFFFFFFFu;

// Open handles are numbered for the trace lines, since our handles are objects, not numbers.
uint32_t nextTraceId() {
    static std::atomic<uint32_t> next{1};
    return next.fetch_add(1);
}

// A printf-style function, so the compiler checks each trace line's format against its arguments.
[[gnu::format(printf, 1, 2)]] void trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

} // namespace

HidDevice::~HidDevice() {
    // Taken so that the reset cannot race a handle() copy being made on another thread.
    std::lock_guard lock(handleMutex_);
    handle_.reset();
}

std::shared_ptr<platform::HidHandle> HidDevice::handle() const {
    std::lock_guard lock(handleMutex_);
    return handle_;
}

bool HidDevice::Open(const std::string& path, uint32_t access) {
    if (path.empty())
        return false;
    NamedLock lock("HidDevice::Open");
    {
        std::lock_guard guard(handleMutex_);
        // Dropped before the new open, so a failed open leaves the channel closed.
        handle_.reset();
    }
    std::shared_ptr<platform::HidHandle> opened = backend_.open(path, access);
    uint32_t id = opened ? nextTraceId() : kInvalidHandleTrace;
    trace("open dev: %08x\n", id);
    if (!opened)
        return false;
    // Our backends report capabilities on the handle itself, so no second open is needed.
    platform::HidCaps caps = opened->caps();
    std::lock_guard guard(handleMutex_);
    handle_ = std::move(opened);
    caps_ = caps;
    traceId_ = id;
    return true;
}

bool HidDevice::Open(const HidInterfaceFilter& filter, uint32_t access, uint16_t* versionNumber) {
    NamedLock lock("HidDevice::Open");
    auto found = findHidInterfaces(backend_, filter);
    if (found.empty())
        return false;
    if (versionNumber)
        *versionNumber = found.front().versionNumber;
    return Open(found.front().path, access);
}

void HidDevice::Close() {
    NamedLock lock("HidDevice::Close");
    std::lock_guard guard(handleMutex_);
    handle_.reset();
}

bool HidDevice::isOpen() const {
    return handle() != nullptr;
}

platform::HidCaps HidDevice::caps() const {
    std::lock_guard lock(handleMutex_);
    return caps_;
}

bool HidDevice::GetFeature(HidReport& report) {
    NamedLock lock("HidDevice::GetFeature");
    // The copy keeps the handle alive even when Close runs in the meantime.
    auto h = handle();
    return h && h->getFeature(report.data(), report.size());
}

bool HidDevice::SetFeature(const HidReport& report) {
    NamedLock lock("HidDevice::SetFeature");
    auto h = handle();
    return h && h->setFeature(report.data(), report.size());
}

size_t HidDevice::Write(const HidReport& report) {
    NamedLock lock("HidDevice::Write");
    auto h = handle();
    if (!h)
        return 0;
    uint32_t id;
    uint16_t outputLength;
    {
        std::lock_guard guard(handleMutex_);
        id = traceId_;
        outputLength = caps_.outputReportLength;
    }
    size_t length = report.size();
    trace("写(异步)USB设备 handle=%08x, data=%08x, len=%d, timeout=%d\n", id,
          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(report.data())),
          static_cast<int>(length), static_cast<int>(kWriteTimeout.count()));
    // An output report length of 0 means unknown and leaves the report whole; a length of 5 cuts
    // an 8-byte report to 5 bytes.
    if (outputLength != 0 && outputLength < length)
        length = outputLength;
    trace("正在写入... %d\n", static_cast<int>(length));
    auto started = std::chrono::steady_clock::now();
    size_t written = h->write(report.data(), length, kWriteTimeout);
    // Zero bytes after at least kWriteTimeout (3000 ms) counts as a time-out. A quicker zero is a
    // plain failure and gets no time-out line.
    if (written == 0 && std::chrono::steady_clock::now() - started >= kWriteTimeout)
        trace("超时索引错误\n");
    trace("已写长度为 %d\n", static_cast<int>(written));
    return written;
}

} // namespace keylume
