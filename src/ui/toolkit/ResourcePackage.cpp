/*
 * Opens a resource package by reading its index XML into a list of lower-cased "type:name" keys,
 * each paired with a file path under the package folder, and then answers lookups, whole-file
 * reads and the sorted named-string table from that list. Every file read, the index included,
 * goes through readPackageFile, which reads at most kLargestFile bytes below the folder and, on
 * refusal, logs a warning and fills problem. find, read, namedStrings and instanceName work only
 * on the entries that open collected. Lookups scan the list in index order, so with duplicate keys
 * the first entry wins.
 */
#include "ui/toolkit/ResourcePackage.h"

#include "config/RegularFile.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cctype>
#include <pugixml.hpp>
#include <string_view>

namespace keylume::ui {
namespace {

Q_LOGGING_CATEGORY(lcResources, "keylume.ui.resources")

// The path in double quotes, then tail. Built up: "\"" + path.string() trips a false -Wrestrict of
// GCC 12 at -O3 (its operator+ inserts at the front of the temporary).
std::string quotedPath(const std::filesystem::path& path, std::string_view tail) {
    std::string text(1, '"');
    text += path.string();
    text += '"';
    text += tail;
    return text;
}

// The package's file at path, or nullopt with the refusal named in a warning and in problem.
std::optional<std::string> readPackageFile(const std::filesystem::path& folder,
                                           const std::filesystem::path& path,
                                           std::string* problem) {
    // The folder is passed together with the full path, so that readRegularFileBelow can refuse a
    // file that does not lie below the folder.
    FileContents contents = readRegularFileBelow(folder, path, ResourcePackage::kLargestFile);
    if (contents.ok())
        return std::move(contents.text);
    const std::string why = quotedPath(path, " was not read: ") + contents.why();
    qCWarning(lcResources).noquote() << QString::fromStdString(why);
    if (problem)
        *problem = why;
    return std::nullopt;
}

// Each byte goes through unsigned char, since std::tolower is undefined for negative values other
// than EOF, which UTF-8 bytes in a plain char can be.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A relative path without ".." components, so it cannot leave the package folder.
bool staysInside(const std::filesystem::path& relative) {
    // For example, "values/string.xml" passes, while "/etc/x" (absolute), "C:x" (root name), ""
    // and "a/../b" (a ".." part, even one that would stay inside) are refused.
    if (relative.empty() || relative.is_absolute() || relative.has_root_name())
        return false;
    return std::none_of(relative.begin(), relative.end(),
                        [](const std::filesystem::path& part) { return part == ".."; });
}

} // namespace

std::optional<ResourcePackage> ResourcePackage::open(const std::filesystem::path& folder,
                                                     std::string* problem) {
    const std::filesystem::path indexPath = folder / kIndexFile;
    const auto index = readPackageFile(folder, indexPath, problem);
    if (!index)
        return std::nullopt;
    pugi::xml_document doc;
    if (!doc.load_buffer(index->data(), index->size())) {
        if (problem)
            *problem = quotedPath(indexPath, " is not well-formed XML");
        return std::nullopt;
    }
    ResourcePackage pkg;
    pkg.folder_ = folder;
    // A missing <resources> root or no <resource> children gives a package with no entries, not a
    // failure; an entry without a file attribute gives an empty path, which staysInside refuses.
    for (auto res : doc.child("resources").children("resource")) {
        std::filesystem::path file = res.attribute("file").as_string();
        if (!staysInside(file))
            continue;
        // Only the key is lower-cased: type="Values" name="String" becomes "values:string", while
        // the file path keeps its case.
        pkg.entries_.push_back({lower(std::string(res.attribute("type").as_string()) + ":" +
                                      res.attribute("name").as_string()),
                                folder / file});
    }
    return pkg;
}

std::optional<std::filesystem::path> ResourcePackage::find(std::string_view typeAndName) const {
    auto key = lower(typeAndName);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.key == key; });
    if (it == entries_.end())
        return std::nullopt;
    return it->file;
}

std::optional<std::string> ResourcePackage::read(std::string_view typeAndName,
                                                 std::string* problem) const {
    auto file = find(typeAndName);
    if (!file) {
        if (problem)
            *problem = std::string(typeAndName) + " is not in the package";
        return std::nullopt;
    }
    // The path found in the index is checked against the folder again when it is read.
    return readPackageFile(folder_, *file, problem);
}

std::vector<std::pair<std::string, std::string>> ResourcePackage::namedStrings() const {
    std::vector<std::pair<std::string, std::string>> out;
    // Any failure here gives an empty list without a problem text; a refused read has still logged
    // its warning.
    auto text = read("values:string");
    pugi::xml_document doc;
    if (!text || !doc.load_buffer(text->data(), text->size()))
        return out;
    for (auto item : doc.child("string").children("item"))
        out.emplace_back(item.attribute("name").as_string(), item.attribute("value").as_string());
    // Names compare byte by byte, so "Title" sorts before "name"; the stable sort keeps duplicate
    // names in document order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::optional<std::string> ResourcePackage::instanceName() const {
    auto strings = namedStrings();
    // An empty value counts as no name at all.
    if (strings.empty() || strings.front().second.empty())
        return std::nullopt;
    return strings.front().second;
}

} // namespace keylume::ui
