/*
 * Reads and writes the HID part of a device path. parseDevicePath tries each start position in
 * turn and, at each one, chains takeField calls that require "hid#vid_" and "&pid_". It then
 * accepts optional "&rev_", "&mi_" and "&col" fields, in that fixed order. readHexField turns each
 * captured field into a number. formatDevicePath writes the same pattern back, without any rev
 * field.
 */
#include "hid/DevicePath.h"

#include "config/NumberReaders.h"

#include <cctype>
#include <cstdio>

namespace keylume {
namespace {

bool matchesAt(std::string_view path, size_t pos, std::string_view literal) {
    // Callers keep pos at most path.size(), so the subtraction cannot wrap. literal must be lower
    // case, since only the path's characters are folded.
    if (path.size() - pos < literal.size())
        return false;
    for (size_t i = 0; i < literal.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[pos + i])) != literal[i])
            return false;
    return true;
}

// A field of exactly count ASCII letters or digits at pos.
bool fieldAt(std::string_view path, size_t pos, size_t count) {
    if (path.size() - pos < count)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!std::isalnum(static_cast<unsigned char>(path[pos + i])))
            return false;
    return true;
}

// "literal" followed by a field of count characters; advances pos past both when it stands there.
bool takeField(std::string_view path, size_t& pos, std::string_view literal, size_t count,
               std::string_view* field) {
    if (!matchesAt(path, pos, literal) || !fieldAt(path, pos + literal.size(), count))
        return false;
    if (field)
        *field = path.substr(pos + literal.size(), count);
    pos += literal.size() + count;
    return true;
}

// Reads up to the first non-hexadecimal character: "1209" gives 0x1209 = 4617, and "12g4" gives
// 0x12 = 18, because fieldAt lets any letter through.
int32_t readHexField(std::string_view field) {
    int32_t value = 0;
    for (char c : field) {
        int digit = hexDigitValue(c);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

std::optional<DevicePathFields> parseDevicePath(std::string_view path) {
    for (size_t start = 0; start < path.size(); ++start) {
        size_t pos = start;
        std::string_view vid, pid, mi, col;
        // Both ids are required at this start; when either is missing, the next start position is
        // tried.
        if (!takeField(path, pos, "hid#vid_", 4, &vid) || !takeField(path, pos, "&pid_", 4, &pid))
            continue;
        takeField(path, pos, "&rev_", 4, nullptr);
        bool hasMi = takeField(path, pos, "&mi_", 2, &mi);
        // The optional fields are recognised only in this order, so a "&col" standing before
        // "&mi_" leaves the "&mi_" unread.
        bool hasCol = takeField(path, pos, "&col", 2, &col);
        DevicePathFields fields;
        fields.vendorId = readHexField(vid);
        fields.productId = readHexField(pid);
        fields.interfaceNumber = hasMi ? readHexField(mi) : -1;
        fields.collectionNumber = hasCol ? readHexField(col) : -1;
        return fields;
    }
    return std::nullopt;
}

std::string formatDevicePath(const DevicePathFields& fields, std::string_view instance) {
    char buf[64];
    std::string out = "hid#";
    // The masks keep each field to its printed width: a vendor id of 0x11209 prints as "1209".
    std::snprintf(buf, sizeof buf, "vid_%04x&pid_%04x",
                  static_cast<unsigned>(fields.vendorId) & 0xFFFFu,
                  static_cast<unsigned>(fields.productId) & 0xFFFFu);
    out += buf;
    if (fields.interfaceNumber >= 0) {
        std::snprintf(buf, sizeof buf, "&mi_%02x",
                      static_cast<unsigned>(fields.interfaceNumber) & 0xFFu);
        out += buf;
    }
    if (fields.collectionNumber >= 0) {
        std::snprintf(buf, sizeof buf, "&col%02x",
                      static_cast<unsigned>(fields.collectionNumber) & 0xFFu);
        out += buf;
    }
    out += '#';
    out += instance;
    return out;
}

} // namespace keylume
