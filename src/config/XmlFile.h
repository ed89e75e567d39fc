#pragma once
// Reading and writing the settings files (record.xml, macro.xml, ledeffect.xml, sidemodel.xml).
//
// Every settings file is written whole, the same way: an XML declaration without an encoding,
// one element per line, one tab per level, several top-level elements allowed and no common
// root. The bytes go to a temporary file in the target's folder, are flushed to the disk and
// only then renamed over the target, so a crash or a full disk never leaves a half-written file.

#include <filesystem>
#include <string>

#include <pugixml.hpp>

namespace keylume {

// The document as the settings files store it: "<?xml version=\"1.0\"?>\n" followed by the
// elements, tab-indented. An empty document gives the declaration alone.
std::string xmlText(const pugi::xml_document& doc);

// Parses a settings file as UTF-8 with the default options. False when the file cannot be opened
// or is not well-formed XML; doc is then empty. A file without any element (the declaration
// alone, or nothing) is an empty document when acceptEmpty is set, and a failure otherwise.
bool loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path,
                 bool acceptEmpty = false);

// Replaces the file at path by text, atomically: on success the file holds exactly text; on
// failure (empty path, folder missing or not writable, disk full) the old file, if any, is left
// whole and no temporary file remains. An existing file keeps its permission bits.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& text);

// xmlText then writeFileAtomically.
bool saveXmlFile(const pugi::xml_document& doc, const std::filesystem::path& path);

} // namespace keylume
