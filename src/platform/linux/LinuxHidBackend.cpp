#include "platform/linux/LinuxHidBackend.h"

#include "hid/DevicePath.h"
#include "platform/linux/HidrawIdentity.h"
#include "platform/linux/TimedWriter.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace keylume::platform {
namespace {

class HidrawHandle : public HidHandle {
public:
    HidrawHandle(int fd, HidCaps caps)
        : fd_(fd), caps_(caps), writer_(std::make_unique<TimedWriter>(fd)) {}
    ~HidrawHandle() override {
        writer_.reset(); // a pending write ends before the node is closed
        ::close(fd_);
    }

    bool getFeature(uint8_t* report, size_t length) override {
        return length > 0 && ioctl(fd_, HIDIOCGFEATURE(length), report) >= 0;
    }
    bool setFeature(const uint8_t* report, size_t length) override {
        return length > 0 && ioctl(fd_, HIDIOCSFEATURE(length), report) == static_cast<int>(length);
    }
    size_t write(const uint8_t* report, size_t length, std::chrono::milliseconds timeout) override {
        return writer_->write(report, length, timeout);
    }
    HidCaps caps() const override { return caps_; }

private:
    int fd_;
    HidCaps caps_;
    std::unique_ptr<TimedWriter> writer_;
};

HidCaps capsOf(int fd, int32_t collectionNumber) {
    HidCaps caps;
    int size = 0;
    if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0)
        return caps;
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<uint32_t>(size);
    if (ioctl(fd, HIDIOCGRDESC, &descriptor) < 0)
        return caps;
    auto collections = hidraw::topLevelCollections(descriptor.value, descriptor.size);
    // A path without a collection names the node's only collection; on a node with several it
    // names none of them, and the lengths stay unknown rather than those of the wrong one.
    if (collectionNumber < 0 && collections.size() != 1)
        return caps;
    size_t index = collectionNumber > 0 ? static_cast<size_t>(collectionNumber - 1) : 0;
    if (index >= collections.size())
        return caps;
    const auto& c = collections[index];
    return {c.usagePage, c.usage, c.inputReportLength, c.outputReportLength, c.featureReportLength};
}

// The top-level collections of a node, from the report descriptor that sysfs shows (readable
// without opening the device); empty when it cannot be read.
std::vector<hidraw::CollectionCaps> sysfsCollections(const std::string& nodePath) {
    auto slash = nodePath.rfind('/');
    std::string node = nodePath.substr(slash + 1);
    if (node.rfind("hidraw", 0) != 0)
        return {};
    std::ifstream file("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    std::vector<uint8_t> bytes(HID_MAX_DESCRIPTOR_SIZE);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(file.gcount()));
    return hidraw::topLevelCollections(bytes.data(), bytes.size());
}

// Every hidraw node with its HID device's uevent text, in the order of the node numbers.
std::vector<hidraw::SysfsNode> sysfsNodes() {
    std::vector<hidraw::SysfsNode> nodes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", ec)) {
        hidraw::SysfsNode n;
        n.node = entry.path().filename().string();
        std::ifstream file(entry.path() / "device/uevent");
        n.uevent.assign(std::istreambuf_iterator<char>(file), {});
        nodes.push_back(std::move(n));
    }
    std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
        return a.node.size() != b.node.size() ? a.node.size() < b.node.size() : a.node < b.node;
    });
    return nodes;
}

void initHidapi() {
    static std::once_flag once;
    std::call_once(once, [] { hid_init(); });
}

} // namespace

std::vector<HidEnumEntry> LinuxHidBackend::enumerate() {
    std::lock_guard lock(enumerateMutex_);
    initHidapi();
    std::vector<hidraw::HidapiRecord> records;
    hid_device_info* list = hid_enumerate(0, 0);
    for (auto* d = list; d; d = d->next) {
        hidraw::HidapiRecord r;
        r.path = d->path ? d->path : "";
        r.vendorId = d->vendor_id;
        r.productId = d->product_id;
        r.releaseNumber = d->release_number;
        r.interfaceNumber = d->interface_number;
        r.usagePage = d->usage_page;
        r.usage = d->usage;
        records.push_back(std::move(r));
    }
    hid_free_enumeration(list);
    records = hidraw::withUnlistedNodes(std::move(records), sysfsNodes());
    std::map<std::string, std::vector<hidraw::CollectionCaps>> collections;
    for (const auto& r : records)
        if (!collections.count(r.path))
            collections[r.path] = sysfsCollections(r.path);
    auto entries = hidraw::entriesFromHidapi(records, collections);
    // The kernel's own check of the node's mode and access list, for this process's ids: a
    // refusal now is told apart from a device that is missing.
    for (auto& entry : entries)
        if (auto node = hidraw::hidrawNodeOf(entry.path))
            entry.mayOpen = ::faccessat(AT_FDCWD, node->c_str(), R_OK | W_OK, AT_EACCESS) == 0 ||
                            (errno != EACCES && errno != EPERM);
    return entries;
}

std::unique_ptr<HidHandle> LinuxHidBackend::open(const std::string& path, uint32_t access) {
    auto node = hidraw::hidrawNodeOf(path);
    auto fields = parseDevicePath(path);
    if (!node || !fields)
        return nullptr;
    bool read = access & kGenericRead;
    bool write = access & kGenericWrite;
    int mode = read && !write ? O_RDONLY : write && !read ? O_WRONLY : O_RDWR;
    int fd = ::open(node->c_str(), mode | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    return std::make_unique<HidrawHandle>(fd, capsOf(fd, fields->collectionNumber));
}

} // namespace keylume::platform
