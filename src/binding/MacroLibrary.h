#pragma once
// The process-wide macro library and the binding dialog's last settings, kept in macro.xml in the
// program folder. Used on the window thread only; it has no lock.
//
// macro.xml has two top-level elements and no common root, every number in decimal:
//   <?xml version="1.0"?>
//   <config type="0" repeat="1" mode="0" delay="10" media="0" function="0" group="0" skcode="0"
//   play="0" /> <macro> 	<group name="Group 0"> 		<item code="458756" state="1"
//   delay="120" name="A"
//   />
//   	</group>
//   </macro>
// Reading is lenient: the children of "macro" and theirs are taken whatever their names, every
// number is read as an unsigned 32-bit decimal (so "-1" reads back as -1), and a missing
// attribute reads as 0 or empty.

#include "binding/MacroGroup.h"
#include "config/SettingsFile.h"
#include "config/UnreadableFileGuard.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace keylume {

class XmlStream;

class MacroLibrary : public SettingsFile {
public:
    static constexpr int kRegistrySlot = 3;
    static constexpr const char* kFileName = "macro.xml";

    // The dialog's settings: plain fields that it reads and writes, saving after each change.
    int32_t type = 0;          // BindingKind last chosen: the selected page of the dialog
    int32_t repeat = 1;        // repeat count for macro bindings
    int32_t fixedDelay = 10;   // milliseconds recorded between steps in delay mode 1
    int32_t delayMode = 0;     // 0 real time between events, 1 fixedDelay, 2 no delay
    int32_t media = 0;         // index into the configured media keys
    int32_t function = 0;      // index into the configured function keys
    uint32_t singleKey = 0;    // key code captured as the single key
    int32_t currentGroup = 0;  // index of the group selected in the dialog
    int32_t playModeValue = 0; // PlayMode of the selected play mode entry; not stored in the file
    int32_t playModeIndex = 0; // index of the selected play mode entry

    MacroLibrary() = default;
    MacroLibrary(const MacroLibrary&) = delete;
    MacroLibrary& operator=(const MacroLibrary&) = delete;

    // Reads macro.xml. An empty path returns false and changes nothing. Otherwise the path is
    // remembered first and false is returned, the library left as it was, when the file is
    // missing (a later save creates it) or cannot be read: something there that is not a regular
    // file or not readable by this user, or text that is not XML (an XML declaration alone is an
    // empty library). Such a file may hold the user's macros: it is left alone, fileUnreadable()
    // is set and save() refuses until a later load reads a file or finds none. On success the
    // groups are replaced by the file's "macro" children (none without a "macro" element) and, when
    // there is a "config" element, each of its nine settings is read, a missing one as 0; without
    // "config" the settings keep their values.
    bool load(const std::filesystem::path& path);

    // Reads the remembered path again, as load does (see SettingsFile::reload).
    XmlFileState reload() override;

    // Writes the whole library to the remembered path (atomically, see config/XmlFile.h). False
    // when no path is known, the last load found the file unreadable, or the file cannot be
    // written.
    bool save() const override;

    // The last load found a file it could not read and left it alone; save() refuses.
    bool fileUnreadable() const override { return guard_.keepsFile(); }

    // The group at index, or null when index is outside the list; a negative index means the
    // current group (null when currentGroup is outside the list).
    MacroGroup* group(int index);
    const MacroGroup* group(int index) const;
    int groupCount() const { return static_cast<int>(groups_.size()); }
    const std::vector<MacroGroup>& groups() const { return groups_; }

    // Appends a group named "<word> <n>" with no steps and saves: n starts at the group count and
    // goes up until no group has that exact name. The window passes the word in the language
    // shown. Returns the new group.
    MacroGroup& addGroup(const std::string& word = "Group");

    // Appends the groups as they are (names included) and saves once.
    void appendGroups(std::vector<MacroGroup> groups);

    // Removes the group at index and saves; false, without saving, when index is outside the
    // list. currentGroup is left alone.
    bool removeGroup(int index);

    // Renames and saves when index names a group whose name differs; false otherwise.
    bool renameGroup(int index, const std::string& name);

    // Every setting to its default and no groups; the path stays and nothing is saved.
    void reset();

    const std::filesystem::path& path() const override { return path_; }

    // The bytes that save() writes. A caller that writes them itself checks fileUnreadable().
    std::string toXml() const override;

private:
    // The elements that save() writes.
    void write(XmlStream& xml) const;
    XmlFileState read(const std::filesystem::path& path);
    std::filesystem::path path_;
    UnreadableFileGuard guard_;
    std::vector<MacroGroup> groups_;
};

// The "macro" element with its groups and their steps, as macro.xml holds it; shared by the
// library's save and a group file for sharing macros.
void writeMacroGroups(XmlStream& xml, const std::vector<MacroGroup>& groups);

} // namespace keylume
