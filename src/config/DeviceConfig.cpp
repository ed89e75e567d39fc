/*
 * Reads the device settings XML into DeviceConfig. It holds the interface language flag, the
 * keyboard's USB ids, and the named media keys and key combinations. load parses the file in the
 * program folder, and loadFromBuffer parses text in memory. Both hand the parsed document to
 * readDocument. That function overwrites only the fields whose elements are present and appends to
 * the two key lists without clearing them, so a second load adds the entries again.
 */
#include "config/DeviceConfig.h"

#include "config/NumberReaders.h"

#include <algorithm>
#include <pugixml.hpp>

namespace keylume {
namespace {

void readDocument(DeviceConfig& cfg, const pugi::xml_document& doc) {
    // The elements stand side by side at the top level; a common root hides them all.
    if (auto local = doc.child("local"))
        cfg.chinese = std::string_view(local.attribute("language").as_string()) == "cn";

    if (auto usb = doc.child("usb")) {
        cfg.vendorId = readSignedHex(usb.attribute("vid").as_string());
        cfg.productId = readSignedHex(usb.attribute("pid").as_string());
        cfg.interfaceNumber = readSignedHex(usb.attribute("interface").as_string());
        cfg.collectionNumber = readSignedHex(usb.attribute("subdevice").as_string());
    }

    for (auto item : doc.child("funkey").children()) {
        if (item.type() != pugi::node_element)
            continue;
        std::string name = item.attribute("name").as_string();
        // A media key without a name is skipped, while combkey items are kept even when unnamed.
        if (name.empty())
            continue;
        cfg.mediaKeys.push_back(
            {std::move(name), readUnsignedHex(item.attribute("code").as_string()),
             item.attribute("path").as_string(), item.attribute("argm").as_string()});
    }

    for (auto item : doc.child("combkey").children()) {
        if (item.type() != pugi::node_element)
            continue;
        cfg.functionKeys.push_back({item.attribute("name").as_string(),
                                    parseKeyItems(item.attribute("code").as_string())});
    }
}

} // namespace

std::vector<FunctionKeyItem> parseKeyItems(std::string_view text) {
    std::string compact;
    // Spaces are removed first, so "4: 100, 5" is read as "4:100,5".
    std::copy_if(text.begin(), text.end(), std::back_inserter(compact),
                 [](char c) { return c != ' '; });

    std::vector<FunctionKeyItem> keys;
    size_t start = 0;
    // The `<=` lets the part after the last comma be read too. Empty text yields one empty item,
    // which is then skipped, giving an empty list; "4:100,5" gives code 4 with delay 100, then
    // code 5 with the default delay.
    while (start <= compact.size()) {
        size_t comma = compact.find(',', start);
        if (comma == std::string::npos)
            comma = compact.size();
        std::string_view item(compact.data() + start, comma - start);
        start = comma + 1;
        // An item of colons alone holds no number and adds nothing.
        if (item.find_first_not_of(':') == std::string_view::npos)
            continue;
        size_t colon = item.find(':');
        FunctionKeyItem key;
        // With no colon, substr(0, npos) takes the whole item as the code.
        key.code = readSignedDecimal(item.substr(0, colon));
        if (colon != std::string_view::npos)
            key.delay = readSignedDecimal(item.substr(colon + 1));
        keys.push_back(key);
    }
    return keys;
}

bool DeviceConfig::load(const std::filesystem::path& programFolder) {
    pugi::xml_document doc;
    // Only a regular file: a directory opens, and the parser would ask for memory by its size.
    if (!exists(programFolder) || !doc.load_file((programFolder / kFileName).c_str()))
        return false; // the window then finds no keyboard and says so
    readDocument(*this, doc);
    return true;
}

void DeviceConfig::loadFromBuffer(std::string_view contents) {
    pugi::xml_document doc;
    // Text that fails to parse leaves the configuration as it was, with nothing reported.
    if (!doc.load_buffer(contents.data(), contents.size()))
        return;
    readDocument(*this, doc);
}

bool DeviceConfig::exists(const std::filesystem::path& programFolder) {
    std::error_code ec;
    // The error_code overload turns a filesystem error into false instead of an exception.
    return std::filesystem::is_regular_file(programFolder / kFileName, ec);
}

} // namespace keylume
