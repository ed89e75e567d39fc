/*
 * Reads the keyboard picture's positions XML into CoordButton records. Text is loaded by path or
 * resolved from a "crdxml" value under the program folder, parsed with pugixml, and each element
 * below "positions" becomes a key via parseKeyColour and parseKeyRect. Loading failures log a
 * warning and give nullopt, while a document without keys still gives an empty list.
 */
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
    // The index moves only on success, so a failed read leaves it where parseKeyRect can stop.
    i = j;
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t saturatedSum(int32_t a, int32_t b) {
    // The sum is computed in 64 bits and clamped, e.g. left 2147483600 with width 100 gives right
    // INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(
        int64_t{a} + b, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t readNumber(const pugi::xml_node& key, const char* name) {
    pugi::xml_attribute attr = key.attribute(name);
    // An absent attribute gives -1.
    return attr ? readSignedDecimal(attr.value()) : -1;
}

} // namespace

uint32_t parseKeyColour(std::string_view text) {
    std::string hex = withoutBlanks(text, '#');
    // A leading sign is skipped for the check only, so "-" alone or a non-hex first character
    // yields 0xFFFFFF.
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
    // Width and height become right and bottom; "40,40,48" gives left 40, top 40, right 88, bottom
    // 40.
    return {v[0], v[1], saturatedSum(v[0], v[2]), saturatedSum(v[1], v[3])};
}

std::vector<CoordButton> positionsFromDocument(const pugi::xml_document& doc) {
    std::vector<CoordButton> keys;
    for (pugi::xml_node key : doc.child("positions").children()) {
        // Comments, text and other non-element nodes are skipped; a missing root yields an empty
        // node with no children.
        if (key.type() != pugi::node_element)
            continue;
        CoordButton b;
        b.id = readNumber(key, "id");
        b.va = readNumber(key, "va");
        b.name = QString::fromUtf8(key.attribute("name").value());
        // Without "color" the key keeps CoordButton's own colour.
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
    // Malformed XML gives nullopt, unlike a well-formed file with no keys, which gives an empty
    // list.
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
        qCWarning(lcControls).noquote()
            << QString::fromStdString("\"" + path.string() + "\" was not read: " + contents.why());
        return std::nullopt;
    }
    return parsePositions(contents.text);
}

std::filesystem::path positionsFilePath(const std::filesystem::path& programFolder,
                                        std::string_view crdxml) {
    std::string name(crdxml);
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::filesystem::path relative =
        std::filesystem::path(name.substr(std::min(name.find_first_not_of('/'), name.size())))
            .lexically_normal();
    // Normalising first catches "a/../../x", which folds to "../x".
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return {};
    return programFolder / relative;
}

std::optional<std::vector<CoordButton>>
loadProgramPositionsFile(const std::filesystem::path& programFolder, std::string_view crdxml) {
    const std::filesystem::path path = positionsFilePath(programFolder, crdxml);
    if (path.empty())
        return std::nullopt;
    const std::filesystem::path relative = path.lexically_relative(programFolder);
    // The bound is the first folder of the name, e.g. programFolder/uires for "uires/kb/full.xml",
    // or the program folder itself for a file directly in it.
    const std::filesystem::path within = std::next(relative.begin()) == relative.end()
                                             ? programFolder
                                             : programFolder / *relative.begin();
    const FileContents contents = readRegularFileBelow(within, path, kLargestPositionsFile);
    if (!contents.ok()) {
        qCWarning(lcControls).noquote()
            << QString::fromStdString("\"" + path.string() + "\" was not read: " + contents.why());
        return std::nullopt;
    }
    return parsePositions(contents.text);
}

} // namespace keylume::ui
