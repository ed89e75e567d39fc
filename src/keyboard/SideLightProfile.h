#pragma once
// The side light's settings: a level for each of the 12 side effects and the selected side
// effect, kept in sidemodel.xml in the program folder.
//
// sidemodel.xml, numbers in unsigned decimal, one "item" per side effect in order:
//   <?xml version="1.0"?>
//   <effect sel="0">
//   	<item brightness="4" />
//   	... 12 items
//   </effect>
//
// Records are values, as for LightingProfile; the profile has no lock.

#include "config/SettingsFile.h"
#include "config/UnreadableFileGuard.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace pugi {
class xml_document;
}

namespace keylume {

// Two bytes: the level in bits 4 to 7 of byte0; bits 0 to 3 of byte0 and all of byte1 are
// reserved. Loading leaves the reserved bits as they were and saving does not write them.
struct SideRecord {
    uint8_t byte0 = 0;
    uint8_t byte1 = 0;

    uint8_t level() const { return byte0 >> 4; } // 0 to 15 in memory, 0 to 7 after loading
    void setLevel(uint8_t level) {
        byte0 = static_cast<uint8_t>((level & 0x0F) << 4 | (byte0 & 0x0F));
    }

    bool operator==(const SideRecord&) const = default;
};

class SideLightProfile : public SettingsFile {
public:
    static constexpr int kRegistrySlot = 1;
    static constexpr const char* kFileName = "sidemodel.xml";
    static constexpr int kEntryCount = 12;
    static constexpr int32_t kNoEffect = 12; // selected value for "none"; nothing is sent

    // Every byte 0, selected 0, no path: the state before load.
    SideLightProfile() = default;

    // Reads sidemodel.xml. The path is remembered first. A missing file, or one that is read but
    // does not parse, triggers resetToFactory (which writes the file) and returns false. A file
    // that is there but cannot be read (not a regular file, or not readable by this user) is left
    // alone: the factory values are taken in memory only, false is returned, fileUnreadable() is
    // set and save() refuses until the next load. Otherwise "sel" above 12
    // reads as 0; the n-th child of the first top-level "effect" element, whatever its name, sets
    // the level of record n (at most 12) from "brightness" (missing: 0), keeping its low 4 bits,
    // and a level above 7 then becomes 0.
    bool load(const std::filesystem::path& path);

    // Reads the remembered path again after another program changed it; unlike load, a file
    // that is missing or not XML is not replaced (see SettingsFile::reload).
    XmlFileState reload() override;

    // The file that save() writes, set without reading it (a copy that a change is made on).
    void setPath(std::filesystem::path path) { path_ = std::move(path); }

    // Writes the whole file to the remembered path (atomically); false without a path, when the
    // last load found the file unreadable, or when it cannot be written.
    bool save() const override;

    // The last load found something at the path that it could not read, and left it alone.
    bool fileUnreadable() const override { return guard_.keepsFile(); }

    // The record of side effect index (0 to 11); -1 means the selected one. None when the index
    // names no side effect.
    std::optional<SideRecord> record(int index) const;

    // The side effect that index names (-1: the selected one) with its record; none as for
    // record().
    std::optional<std::pair<int, SideRecord>> recordWithIndex(int index) const;

    // Replaces the record that record(index) names; false when there is none. Does not save.
    bool setRecord(int index, const SideRecord& value);

    int32_t selected() const { return selected_; }

    // Sets the selected side effect (unchecked) and saves; the save's result.
    bool select(int32_t index);
    // The same without saving: for a caller that saves the whole file itself (off its thread).
    void setSelected(int32_t index) { selected_ = index; }

    // Levels 4, 4, 4, then 7 for side effects 3 to 11 (bits 0 to 3 of byte0 kept), byte1 = (byte1
    // AND 0xF1) OR 0x01, selected 0, then saves; the save's result.
    bool resetToFactory();

    const std::filesystem::path& path() const override { return path_; }

    // The bytes that save() writes.
    std::string toXml() const override;

private:
    void setFactoryValues();
    void readDocument(const pugi::xml_document& doc);

    std::filesystem::path path_;
    UnreadableFileGuard guard_;
    std::array<SideRecord, kEntryCount> entries_{};
    int32_t selected_ = 0;
};

} // namespace keylume
