#pragma once
// Reading and writing the settings files (record.xml, macro.xml, ledeffect.xml, sidemodel.xml).
//
// Every settings file is written whole, the same way: an XML declaration without an encoding,
// one element per line, one tab per level, several top-level elements allowed and no common
// root. The bytes go to a temporary file in the target's folder, are flushed to the disk and
// only then renamed over the target, so a crash or a full disk never leaves a half-written file.

#include <filesystem>
#include <functional>
#include <string>

#include <pugixml.hpp>

namespace keylume {

// The document as the settings files store it: "<?xml version=\"1.0\"?>\n" followed by the
// elements, tab-indented. An empty document gives the declaration alone.
std::string xmlText(const pugi::xml_document& doc);

// What reading a settings file found.
enum class XmlFileState {
    Loaded,     // parsed; doc holds it
    Missing,    // no file at path (a dangling link included)
    Unreadable, // something is there but cannot be read as a file: not a regular file (a folder,
                // a FIFO, a device), or not readable by this user
    NotXml,     // read, but not a well-formed XML document
};

// Parses a settings file as UTF-8 with the default options; doc is empty unless Loaded. The file
// is opened without blocking and read only when it is a regular file. A file without any element
// is an empty document when acceptEmpty is set and it holds an XML declaration and blanks only;
// any other text without an element (nothing at all, plain text, a lone comment, NUL bytes) is
// NotXml. So is a document followed by a NUL byte and more text: the parser stops at the NUL, and
// what comes after it would be lost at the next save. Temporary files of saves of this path that
// were killed mid-write are removed first (removeStaleTemporaries).
XmlFileState readXmlFile(pugi::xml_document& doc, const std::filesystem::path& path,
                         bool acceptEmpty = false);

// readXmlFile(...) == Loaded.
bool loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path,
                 bool acceptEmpty = false);

// Removes the temporary files that saves of path leave behind when killed mid-write
// ("<file>.<pid>.<n>.tmp" beside it) whose process no longer runs. Files of running processes,
// of this process and of any other naming are kept; failures are ignored (the next call retries).
void removeStaleTemporaries(const std::filesystem::path& path);

// The same for every file of folder: whatever "<name>.<pid>.<n>.tmp" a killed save left there.
void removeStaleTemporariesIn(const std::filesystem::path& folder);

// Makes the renames done in folder durable; a folder that cannot be synced is not an error.
void syncFolder(const std::filesystem::path& folder);

// Replaces the file at path by text, atomically: on success the file holds exactly text; on
// failure (empty path, folder missing or not writable, disk full) the old file, if any, is left
// whole and no temporary file remains. An existing file keeps its permission bits. Stale
// temporary files of path are removed first (removeStaleTemporaries). When path is a symbolic
// link, the file it points to is replaced (the temporary file goes beside that file) and the
// link stays. Only a regular file is replaced: when the file a save would replace (a link's final
// target included) is a device, a FIFO, a socket or a folder, it fails and touches nothing.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& text);

// The same, for text that write hands piece by piece to the writer it is given, which buffers it
// into the temporary file: a large file is never held whole in memory. False when write returns
// false, and then nothing is replaced.
bool writeFileAtomically(const std::filesystem::path& path,
                         const std::function<bool(pugi::xml_writer&)>& write);

// writeFileAtomically of xmlText(doc), byte for byte, serialised straight into the temporary
// file.
bool saveXmlFile(const pugi::xml_document& doc, const std::filesystem::path& path);

} // namespace keylume
