#pragma once
// The UI resource package: the folder "uires" beside the executable. Resources are asked for by
// type and name ("values:string", "translator:lang_en"), case-insensitively, through the package's
// index file uires/index.xml:
//
//   <resources>
//     <resource type="values" name="string" file="values/string.xml"/>
//   </resources>
//
// Files named by the index must lie inside the package folder; an entry pointing elsewhere is
// ignored, so a damaged or hostile package cannot make the program read other files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keylume::ui {

class ResourcePackage {
public:
    static constexpr const char* kIndexFile = "index.xml";

    // Reads the index of the package folder; nullopt when the index is missing or malformed.
    static std::optional<ResourcePackage> open(const std::filesystem::path& folder);

    // The file of a resource given as "type:name"; nullopt when the index has no such entry.
    std::optional<std::filesystem::path> find(std::string_view typeAndName) const;

    // The whole contents of a resource; nullopt when it is not listed or cannot be read.
    std::optional<std::string> read(std::string_view typeAndName) const;

    // The named strings of "values:string" sorted by name:
    //   <string><item name="title" value="Keylume"/>...</string>
    std::vector<std::pair<std::string, std::string>> namedStrings() const;

    // The first named string in name order: it names the single-instance channel.
    std::optional<std::string> instanceName() const;

    const std::filesystem::path& folder() const { return folder_; }

private:
    struct Entry {
        std::string key; // "type:name", lower case
        std::filesystem::path file;
    };
    std::filesystem::path folder_;
    std::vector<Entry> entries_;
};

} // namespace keylume::ui
