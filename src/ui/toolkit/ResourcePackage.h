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
// ignored, and so is a file that leads elsewhere through a link, so a damaged or hostile package
// cannot make the program read other files. Only regular files of at most kLargestFile bytes are
// read, without blocking: a FIFO or a device in a file's place is refused, not waited on, and the
// refusal names the file (a warning, and the problem text of read).

#include <cstddef>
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
    // Far more than any file of the package needs.
    static constexpr std::size_t kLargestFile = 16 * 1024 * 1024;

    // Reads the index of the package folder; nullopt when the index is missing, refused or
    // malformed, and then problem (when given) says which and why.
    static std::optional<ResourcePackage> open(const std::filesystem::path& folder,
                                               std::string* problem = nullptr);

    // The file of a resource given as "type:name"; nullopt when the index has no such entry.
    std::optional<std::filesystem::path> find(std::string_view typeAndName) const;

    // The whole contents of a resource; nullopt when it is not listed or cannot be read, and
    // then problem (when given) says which file and why.
    std::optional<std::string> read(std::string_view typeAndName,
                                    std::string* problem = nullptr) const;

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
