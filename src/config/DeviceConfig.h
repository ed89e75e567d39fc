#pragma once
// The keyboard this program serves, the interface language and the extra keys a key can be
// bound to, as config.xml in the program folder names them. Only ever read.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keylume {

struct MediaKeyEntry {
    std::string name;  // shown in the binding dialog, through the UI translation
    uint32_t code = 0; // usage page in bits 16-31, usage in bits 0-15
    std::string path;  // carried along; nothing reads it
    std::string argm;  // carried along; nothing reads it
};

struct FunctionKeyItem {
    int32_t code = 0;
    int32_t delay = 0; // milliseconds after the key
    bool operator==(const FunctionKeyItem&) const = default;
};

struct FunctionKeyEntry {
    std::string name;
    std::vector<FunctionKeyItem> keys; // in pressing order
};

class DeviceConfig {
public:
    static constexpr const char* kFileName = "config.xml";

    int32_t vendorId = 0;
    int32_t productId = 0;        // 0: any product of the vendor
    int32_t interfaceNumber = 0;  // -1: any
    int32_t collectionNumber = 0; // -1: any
    bool chinese = false;
    std::vector<MediaKeyEntry> mediaKeys;
    std::vector<FunctionKeyEntry> functionKeys;

    // Reads config.xml from the program folder. A missing or malformed file is silent and
    // leaves every field as it was; the lists are appended to, never cleared. False when the
    // file was not read (missing, not a regular file, unreadable, empty or not XML), so that a
    // front end can say so.
    bool load(const std::filesystem::path& programFolder);

    // The same from text in memory (UTF-8 or UTF-16 with a byte-order mark).
    void loadFromBuffer(std::string_view contents);

    // True when config.xml is a regular file in the folder; lets a front end tell "no file" from
    // "no keyboard configured".
    static bool exists(const std::filesystem::path& programFolder);
};

// The keys of a "combkey" "code" attribute: "458976 : 50, 458977:0" -> (458976,50), (458977,0).
std::vector<FunctionKeyItem> parseKeyItems(std::string_view text);

} // namespace keylume
