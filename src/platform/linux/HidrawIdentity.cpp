/*
 * Translates Linux hidraw facts into the program's device paths and enumeration entries.
 * entriesFromHidapi groups hidapi's records by /dev/hidrawN node and emits one HidEnumEntry per
 * top-level collection. It prefers collections parsed by topLevelCollections over hidapi's own
 * usages. withUnlistedNodes adds sysfs nodes that hidapi missed, using the uevent's HID_ID.
 * hidrawNodeOf maps a formatted path back to its node, and noticeFromUdev turns udev events into
 * notices with paths of the same form.
 */
#include "platform/linux/HidrawIdentity.h"

#include "config/NumberReaders.h"

#include "hid/DevicePath.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace keylume::platform::hidraw {
namespace {

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for "hidraw0" or "hidraw12"; false for "hidraw", "hidrawx" or "hidraw-1", since allDigits
// rejects empty text.
bool isNodeName(std::string_view name) {
    return name.substr(0, 6) == "hidraw" && allDigits(name.substr(6));
}

// Returns the text after the last separator, or all of it when there is none: "/dev/hidraw3" gives
// "hidraw3".
std::string_view lastPart(std::string_view text, char separator) {
    auto pos = text.rfind(separator);
    return pos == std::string_view::npos ? text : text.substr(pos + 1);
}

std::optional<uint32_t> hexNumber(std::string_view text) {
    // At most eight hex digits, so the value always fits in 32 bits. "1209" gives 0x1209; any
    // character hexDigitValue rejects gives nullopt.
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

struct Ids {
    uint32_t bus = 0;
    uint32_t vendor = 0;
    uint32_t product = 0;
};

// "0003:00001209:00000001" (HID_ID) or "0003:1209:0001.0005" (the HID device's name).
std::optional<Ids> idsFrom(std::string_view text) {
    // Cuts the ".0005" instance suffix, then needs two colons: "0003:1209:0001.0005" gives bus 3,
    // vendor 0x1209, product 1. With only one colon, or a third one inside the product, the result
    // is nullopt.
    auto dot = text.find('.');
    if (dot != std::string_view::npos)
        text = text.substr(0, dot);
    auto first = text.find(':');
    auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    auto bus = hexNumber(text.substr(0, first));
    auto vendor = hexNumber(text.substr(first + 1, second - first - 1));
    auto product = hexNumber(text.substr(second + 1));
    if (!bus || !vendor || !product)
        return std::nullopt;
    return Ids{*bus, *vendor, *product};
}

// The parts of DEVPATH, from the node upwards.
std::vector<std::string_view> partsUpwards(std::string_view devpath) {
    // For ".../0003:1209:0001.0005/hidraw/hidraw3", parts[0] is "hidraw3", parts[1] "hidraw" and
    // parts[2] the HID device; empty pieces from leading or doubled slashes are skipped.
    std::vector<std::string_view> parts;
    size_t end = devpath.size();
    while (end > 0) {
        auto start = devpath.rfind('/', end - 1);
        size_t from = start == std::string_view::npos ? 0 : start + 1;
        if (end > from)
            parts.push_back(devpath.substr(from, end - from));
        if (start == std::string_view::npos)
            break;
        end = start;
    }
    return parts;
}

// "1-2.4:1.3" -> 3: a USB interface is named "<bus>-<ports>:<configuration>.<interface>".
std::optional<int32_t> usbInterfaceFromName(std::string_view name) {
    // Traces "1-2.4:1.3": the dash at 1 precedes the colon at 5, and the dot searched from the
    // colon is at 7. "1" and "3" are digits and 9 - 7 ≤ 4, so the result is 3. The dot in "2.4" is
    // never seen.
    auto colon = name.find(':');
    auto dash = name.find('-');
    if (colon == std::string_view::npos || dash == std::string_view::npos || dash > colon)
        return std::nullopt;
    auto dot = name.find('.', colon);
    if (dot == std::string_view::npos || !allDigits(name.substr(colon + 1, dot - colon - 1)) ||
        !allDigits(name.substr(dot + 1)) || name.size() - dot > 4)
        return std::nullopt;
    return std::atoi(std::string(name.substr(dot + 1)).c_str());
}

constexpr uint32_t kBusUsb = 0x03;

} // namespace

std::vector<HidEnumEntry>
entriesFromHidapi(const std::vector<HidapiRecord>& records,
                  const std::map<std::string, std::vector<CollectionCaps>>& collections) {
    // The records of each node, nodes in the order they first appear.
    std::vector<std::string> order;
    // A std::map sorts by path, so order keeps hidapi's sequence; records whose path is not
    // /dev/hidrawN are dropped.
    std::map<std::string, std::vector<const HidapiRecord*>> perNode;
    for (const auto& r : records) {
        if (r.path.rfind("/dev/", 0) != 0 || !isNodeName(lastPart(r.path, '/')))
            continue;
        auto& list = perNode[r.path];
        if (list.empty())
            order.push_back(r.path);
        list.push_back(&r);
    }

    std::vector<HidEnumEntry> entries;
    for (const auto& path : order) {
        // The node's first record supplies vendor, product, interface and release number for every
        // entry of that node.
        const HidapiRecord& first = *perNode[path].front();
        std::vector<std::pair<uint16_t, uint16_t>> usages;
        auto known = collections.find(path);
        // Parsed collections win when present and non-empty; otherwise each hidapi record of the
        // node contributes one usage.
        if (known != collections.end() && !known->second.empty())
            for (const auto& c : known->second)
                usages.emplace_back(c.usagePage, c.usage);
        else
            for (const auto* r : perNode[path])
                usages.emplace_back(r->usagePage, r->usage);
        for (size_t i = 0; i < usages.size(); ++i) {
            // Collections are numbered from 1 only when the node has more than one; a lone
            // collection gets -1, and any negative interface number becomes -1.
            DevicePathFields fields{first.vendorId, first.productId,
                                    first.interfaceNumber >= 0 ? first.interfaceNumber : -1,
                                    usages.size() > 1 ? static_cast<int32_t>(i + 1) : -1};
            HidEnumEntry e;
            e.path = formatDevicePath(fields, lastPart(path, '/'));
            e.vendorId = first.vendorId;
            e.productId = first.productId;
            e.interfaceNumber = fields.interfaceNumber;
            e.collectionNumber = fields.collectionNumber;
            e.versionNumber = first.releaseNumber;
            e.usagePage = usages[i].first;
            e.usage = usages[i].second;
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

std::vector<HidapiRecord> withUnlistedNodes(std::vector<HidapiRecord> records,
                                            const std::vector<SysfsNode>& nodes) {
    for (const auto& n : nodes) {
        if (!isNodeName(n.node))
            continue;
        std::string path = "/dev/" + n.node;
        if (std::any_of(records.begin(), records.end(),
                        [&](const HidapiRecord& r) { return r.path == path; }))
            continue;
        std::optional<Ids> ids;
        std::string_view text = n.uevent;
        while (!text.empty() && !ids) {
            auto end = text.find('\n');
            std::string_view line = text.substr(0, end);
            if (line.rfind("HID_ID=", 0) == 0)
                ids = idsFrom(line.substr(7));
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        }
        // Ids wider than 16 bits would be cut by the uint16_t fields, so such nodes are skipped
        // rather than given a wrong id.
        if (!ids || ids->vendor > 0xFFFF || ids->product > 0xFFFF)
            continue;
        HidapiRecord r;
        r.path = std::move(path);
        r.vendorId = static_cast<uint16_t>(ids->vendor);
        r.productId = static_cast<uint16_t>(ids->product);
        records.push_back(std::move(r));
    }
    return records;
}

std::optional<std::string> hidrawNodeOf(std::string_view path) {
    // Needs a '#' with a node name after the last one: "...#hidraw3" gives "/dev/hidraw3", as does
    // noticeFromUdev's fallback "hidraw#unknown#hidraw3".
    if (path.find('#') == std::string_view::npos)
        return std::nullopt;
    std::string_view node = lastPart(path, '#');
    if (!isNodeName(node))
        return std::nullopt;
    return "/dev/" + std::string(node);
}

std::optional<DeviceNotice> noticeFromUdev(const UdevRecord& record) {
    DeviceNotice notice;
    // Only add and remove count; change, bind and any other action give nullopt.
    if (record.action == "add")
        notice.kind = DeviceNotice::Kind::Arrival;
    else if (record.action == "remove")
        notice.kind = DeviceNotice::Kind::Removal;
    else
        return std::nullopt;
    if (!isNodeName(record.sysname))
        return std::nullopt;

    auto parts = partsUpwards(record.devpath);
    // HID_ID wins. Failing that, the ids come from the HID device directory two levels above the
    // node, but only when DEVPATH has the .../hidraw/<node> shape.
    std::optional<Ids> ids = idsFrom(record.hidId);
    // DEVPATH ends in ".../<bus>:<vendor>:<product>.<n>/hidraw/hidrawN".
    if (!ids && parts.size() >= 3 && parts[0] == record.sysname && parts[1] == "hidraw" &&
        parts[2].find('.') != std::string_view::npos)
        ids = idsFrom(parts[2]);
    if (!ids) {
        // Still a notice, so that listeners that react to any arrival see it.
        notice.path = "hidraw#unknown#" + record.sysname;
        return notice;
    }
    int32_t interfaceNumber = -1;
    // On USB, the interface number comes from the record's hex attribute, else from the directory
    // above the HID device. In ".../1-2:1.0/0003:1209:0001.0005/hidraw/hidraw3", parts[3] is
    // "1-2:1.0", which gives 0.
    if (ids->bus == kBusUsb) {
        if (auto attr = hexNumber(record.usbInterfaceNumber))
            interfaceNumber = static_cast<int32_t>(*attr);
        else if (parts.size() >= 4 && parts[1] == "hidraw")
            interfaceNumber = usbInterfaceFromName(parts[3]).value_or(-1);
    }
    // Only the low 16 bits of each id are kept; udev gives no collection number.
    DevicePathFields fields{static_cast<int32_t>(ids->vendor & 0xFFFF),
                            static_cast<int32_t>(ids->product & 0xFFFF), interfaceNumber, -1};
    notice.path = formatDevicePath(fields, record.sysname);
    return notice;
}

// Walks the descriptor item by item; global items update g, which Push and Pop save and restore on
// stack. Each Collection at depth 0 opens a CollectionCaps with its own bit tallies, and the
// Input, Output and Feature items inside add reportSize × reportCount bits to their report id.
std::vector<CollectionCaps> topLevelCollections(const uint8_t* descriptor, size_t length) {
    struct Globals {
        uint32_t usagePage = 0;
        uint32_t reportSize = 0;
        uint32_t reportCount = 0;
        uint32_t reportId = 0;
    };
    struct Bits {
        std::map<uint32_t, uint64_t> input, output, feature; // per report id
    };
    std::vector<CollectionCaps> collections;
    std::vector<Bits> bits;
    std::vector<Globals> stack;
    Globals g;
    bool hasUsage = false; // the first local usage since the last main item
    uint32_t firstUsage = 0;
    int depth = 0;

    size_t pos = 0;
    while (pos < length) {
        uint8_t prefix = descriptor[pos];
        // A long item holds its data size in the next byte, then a tag byte, hence 3 + size. A
        // truncated descriptor ends the walk, keeping what was found so far.
        if (prefix == 0xFE) { // long item: its size follows
            if (pos + 1 >= length)
                break;
            pos += 3 + descriptor[pos + 1];
            continue;
        }
        size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (pos + 1 + size > length)
            break;
        uint32_t data = 0;
        for (size_t i = 0; i < size; ++i)
            data |= static_cast<uint32_t>(descriptor[pos + 1 + i]) << (8 * i);
        uint8_t type = (prefix >> 2) & 3;
        uint8_t tag = prefix >> 4;
        pos += 1 + size;

        if (type == 1) { // global
            switch (tag) {
            case 0x0:
                g.usagePage = data;
                break;
            case 0x7:
                g.reportSize = data;
                break;
            case 0x8:
                g.reportId = data;
                break;
            case 0x9:
                g.reportCount = data;
                break;
            case 0xA:
                stack.push_back(g);
                break;
            case 0xB:
                if (!stack.empty()) {
                    g = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        } else if (type == 2) { // local
            if (tag == 0x0 && !hasUsage) {
                // A four-byte usage carries its own page in the high half; a shorter one is joined
                // with the current page, so page 0x01 and usage 0x06 give 0x00010006.
                firstUsage = size == 4 ? data : (g.usagePage << 16 | data);
                hasUsage = true;
            }
        } else if (type == 0) { // main
            if (tag == 0xA) {
                if (depth == 0) {
                    uint32_t usage = hasUsage ? firstUsage : g.usagePage << 16;
                    collections.push_back(
                        {static_cast<uint16_t>(usage >> 16), static_cast<uint16_t>(usage)});
                    bits.emplace_back();
                }
                ++depth;
            } else if (tag == 0xC) {
                if (depth > 0)
                    --depth;
            } else if ((tag == 0x8 || tag == 0x9 || tag == 0xB) && depth > 0 && !bits.empty()) {
                auto& perId = tag == 0x8   ? bits.back().input
                              : tag == 0x9 ? bits.back().output
                                           : bits.back().feature;
                perId[g.reportId] += static_cast<uint64_t>(g.reportSize) * g.reportCount;
            }
            // Every main item clears the pending usage, so only the first usage before each
            // Collection counts.
            hasUsage = false;
        }
    }

    // Takes the largest report per id, rounded up to whole bytes, plus one byte for the report id.
    // Size 8 and count 8 on id 1 give 64 bits, 8 bytes, length 9; no items give 0, and the result
    // is capped at 0xFFFF.
    auto longest = [](const std::map<uint32_t, uint64_t>& perId) -> uint16_t {
        uint64_t most = 0;
        for (const auto& [id, count] : perId)
            most = std::max(most, (count + 7) / 8);
        return perId.empty() ? 0 : static_cast<uint16_t>(std::min<uint64_t>(most + 1, 0xFFFF));
    };
    for (size_t i = 0; i < collections.size(); ++i) {
        collections[i].inputReportLength = longest(bits[i].input);
        collections[i].outputReportLength = longest(bits[i].output);
        collections[i].featureReportLength = longest(bits[i].feature);
    }
    return collections;
}

} // namespace keylume::platform::hidraw
