#include "ui/toolkit/ResourcePackage.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

namespace keylume::ui {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A relative path without ".." components, so it cannot leave the package folder.
bool staysInside(const std::filesystem::path& relative) {
    if (relative.empty() || relative.is_absolute() || relative.has_root_name())
        return false;
    return std::none_of(relative.begin(), relative.end(),
                        [](const std::filesystem::path& part) { return part == ".."; });
}

} // namespace

std::optional<ResourcePackage> ResourcePackage::open(const std::filesystem::path& folder) {
    pugi::xml_document doc;
    if (!doc.load_file((folder / kIndexFile).c_str()))
        return std::nullopt;
    ResourcePackage pkg;
    pkg.folder_ = folder;
    for (auto res : doc.child("resources").children("resource")) {
        std::filesystem::path file = res.attribute("file").as_string();
        if (!staysInside(file))
            continue;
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

std::optional<std::string> ResourcePackage::read(std::string_view typeAndName) const {
    auto file = find(typeAndName);
    if (!file)
        return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::pair<std::string, std::string>> ResourcePackage::namedStrings() const {
    std::vector<std::pair<std::string, std::string>> out;
    auto text = read("values:string");
    pugi::xml_document doc;
    if (!text || !doc.load_buffer(text->data(), text->size()))
        return out;
    for (auto item : doc.child("string").children("item"))
        out.emplace_back(item.attribute("name").as_string(), item.attribute("value").as_string());
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::optional<std::string> ResourcePackage::instanceName() const {
    auto strings = namedStrings();
    if (strings.empty() || strings.front().second.empty())
        return std::nullopt;
    return strings.front().second;
}

} // namespace keylume::ui
