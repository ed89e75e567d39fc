#pragma once
// The keyboard picture's positions file: one element per key below the root "positions", in
// document order, whatever the elements' names:
//
//   <positions>
//     <key id="41" va="7" name="Escape" color="#272B34" rect="40,40,88,88"/>
//   </positions>
//
// "id" and "va" are decimal (-1 when absent, 0 when not a number), "color" is hexadecimal with
// blanks and "#" ignored (0xFFFFFF when absent or unreadable), "rect" is x,y,width,height in the
// pictures' pixels (all 0 when absent). Other attributes are ignored.

#include "ui/controls/CoordButton.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
}

namespace keylume::ui {

struct KeyRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// "color": blanks and '#' dropped, then hexadecimal ("#FF 00 00" -> 0xFF0000); 0xFFFFFF when
// nothing readable is left.
uint32_t parseKeyColour(std::string_view text);

// "rect": blanks dropped, then up to four comma-separated decimal numbers x,y,width,height, read
// until the first that is missing; the ones not read are 0.
KeyRect parseKeyRect(std::string_view text);

// The keys of a parsed positions document; none when its root is not "positions".
std::vector<CoordButton> positionsFromDocument(const pugi::xml_document& doc);

// The keys of a positions file given as text; nullopt when it is not well-formed XML.
std::optional<std::vector<CoordButton>> parsePositions(std::string_view xml);

// The keys of the positions file at path; nullopt when it is not a readable regular file of at
// most kLargestPositionsFile bytes or not well-formed XML.
std::optional<std::vector<CoordButton>> loadPositionsFile(const std::filesystem::path& path);
constexpr std::size_t kLargestPositionsFile = 16 * 1024 * 1024;

// Where the "crdxml" value names the file: always below the program folder, by its name alone. A
// value starting with '/' or '\' is taken as it stands, any other after a '/'; backslashes count
// as slashes. Empty for an empty value and one that leads outside by "..". Links are not
// resolved here: an installed program folder reaches its resource package through one.
std::filesystem::path positionsFilePath(const std::filesystem::path& programFolder,
                                        std::string_view crdxml);

// The keys of the positions file that crdxml names, read only when, with every link resolved, it
// lies below the program folder's top folder that the name starts in (the resource package
// "uires", wherever that link leads): a link inside the package to a file elsewhere is refused.
std::optional<std::vector<CoordButton>>
loadProgramPositionsFile(const std::filesystem::path& programFolder, std::string_view crdxml);

} // namespace keylume::ui
