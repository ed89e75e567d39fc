#include "ui/controls/PositionsFile.h"

#include "config/NumberReaders.h"
#include "config/RegularFile.h"
#include "ui/toolkit/ControlFinder.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <system_error>

namespace keylume::ui {
namespace {

std::string withoutBlanks(std::string_view text, char alsoDrop = '\0') {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)) && c != alsoDrop)
            out.push_back(c);
    }
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One "%d" at text[i]: an optional sign and at least one digit. Saturates at the 32-bit range.
std::optional<int32_t> readInt(const std::string& text, size_t& i) {
    size_t j = i;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
        negative = text[j++] == '-';
    if (j >= text.size() || !isDigit(text[j]))
        return std::nullopt;
    int64_t value = 0;
    for (; j < text.size() && isDigit(text[j]); ++j)
        value = std::min<int64_t>(value * 10 + (text[j] - '0'), int64_t{1} << 32);
    i = j;
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t saturatedSum(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(
        int64_t{a} + b, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t readNumber(const pugi::xml_node& key, const char* name) {
    pugi::xml_attribute attr = key.attribute(name);
    return attr ? readSignedDecimal(attr.value()) : -1;
}

} // namespace

uint32_t parseKeyColour(std::string_view text) {
    std::string hex = withoutBlanks(text, '#');
    size_t i = (!hex.empty() && (hex[0] == '+' || hex[0] == '-')) ? 1 : 0;
    if (i >= hex.size() || hexDigitValue(hex[i]) < 0)
        return 0xFFFFFF;
    return readUnsignedHex(hex);
}

KeyRect parseKeyRect(std::string_view text) {
    std::string s = withoutBlanks(text);
    int32_t v[4] = {0, 0, 0, 0};
    size_t i = 0;
    for (int n = 0; n < 4; ++n) {
        if (n > 0) {
            if (i >= s.size() || s[i] != ',')
                break;
            ++i;
        }
        std::optional<int32_t> value = readInt(s, i);
        if (!value)
            break;
        v[n] = *value;
    }
    return {v[0], v[1], saturatedSum(v[0], v[2]), saturatedSum(v[1], v[3])};
}

std::vector<CoordButton> positionsFromDocument(const pugi::xml_document& doc) {
    std::vector<CoordButton> keys;
    for (pugi::xml_node key : doc.child("positions").children()) {
        if (key.type() != pugi::node_element)
            continue;
        CoordButton b;
        b.id = readNumber(key, "id");
        b.va = readNumber(key, "va");
        b.name = QString::fromUtf8(key.attribute("name").value());
        if (pugi::xml_attribute colour = key.attribute("color"))
            b.colour = parseKeyColour(colour.value());
        KeyRect r = parseKeyRect(key.attribute("rect").value());
        b.left = r.left;
        b.top = r.top;
        b.right = r.right;
        b.bottom = r.bottom;
        keys.push_back(std::move(b));
    }
    return keys;
}

std::optional<std::vector<CoordButton>> parsePositions(std::string_view xml) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return std::nullopt;
    return positionsFromDocument(doc);
}

std::optional<std::vector<CoordButton>> loadPositionsFile(const std::filesystem::path& path) {
    // A folder, a FIFO or a device in the file's place is not a positions file.
    if (path.empty())
        return std::nullopt;
    const FileContents contents = readRegularFile(path, kLargestPositionsFile);
    if (!contents.ok()) {
        qCWarning(lcControls).noquote() << QString::fromStdString(
            "\"" + path.string() + "\" was not read: " + contents.why());
        return std::nullopt;
    }
    return parsePositions(contents.text);
}

std::filesystem::path positionsFilePath(const std::filesystem::path& programFolder,
                                        std::string_view crdxml) {
    if (crdxml.empty())
        return {};
    std::string name(crdxml);
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string folder = programFolder.string();
    if (name.front() != '/')
        folder += '/';
    // Resolved, links included, and only then compared: "../" and a link to elsewhere are caught
    // alike.
    std::error_code ec;
    std::filesystem::path root = std::filesystem::weakly_canonical(programFolder, ec);
    if (ec)
        return {};
    if (root.filename().empty()) // a folder that does not exist keeps its trailing slash
        root = root.parent_path();
    const std::filesystem::path path = std::filesystem::weakly_canonical(folder + name, ec);
    if (ec)
        return {};
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    if (r != root.end() || p == path.end())
        return {};
    return path;
}

} // namespace keylume::ui
