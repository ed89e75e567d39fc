#pragma once
// The main light's settings: one record for each of the 20 effects and the selected effect, kept
// in ledeffect.xml in the program folder and sent to the keyboard whenever they change.
//
// ledeffect.xml, numbers in unsigned decimal, one "item" per effect in order:
//   <?xml version="1.0"?>
//   <effect sel="20">
//   	<item speed="0" brightness="5" deriction="0" selection="0" />
//   	... 20 items
//   </effect>
// ("deriction" is the file's own spelling and must stay.)
//
// Records are values: read one with record(), change it, put it back with setRecord(), then
// save(). The window thread owns the profile; the one other reader, the start-up resend on the
// task thread, takes whole records under a small lock, so a command never carries half an edit.

#include "config/SettingsFile.h"
#include "config/UnreadableFileGuard.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace pugi {
class xml_document;
}

namespace keylume {

// The settings of one main light effect, in the byte order the keyboard is sent them.
struct EffectRecord {
    uint8_t brightness = 0; // 0 to 5 after loading
    uint8_t speed = 0;      // 0 to 2 after loading
    uint8_t direction = 0;  // 0 or 1 after loading
    uint8_t selection =
        0; // effect-specific (effect 1: position 1 left, 2 center, 3 right); as stored

    bool operator==(const EffectRecord&) const = default;
};

class LightingProfile : public SettingsFile {
public:
    static constexpr int kRegistrySlot = 4;
    static constexpr const char* kFileName = "ledeffect.xml";
    static constexpr int kEffectCount = 20;
    static constexpr int32_t kNoEffect = 20; // selected value for "no effect"; nothing is sent
    static constexpr EffectRecord kFactoryRecord{5, 0, 0, 0};

    // Every record 00 00 00 00, selected 0, no path: the state before load.
    LightingProfile() = default;

    // Reads ledeffect.xml. The path is remembered first. A missing file, or one that is read but
    // does not parse, is replaced at once by the factory values (written to path) and false is
    // returned. A file that is there but cannot be read (not a regular file, or not readable by
    // this user) is left alone: the factory values are taken in memory only, false is returned,
    // fileUnreadable() is set and save() refuses until the next load.
    // Otherwise "sel" above 20 reads as 0; the n-th child of the first top-level "effect"
    // element, whatever its name, fills record n (at most 20; records without a child keep their
    // values); a missing number reads as 0, a missing "selection" as 1, each value keeps its low
    // 8 bits, then speed above 2 becomes 2, brightness above 5 becomes 5 and direction above 1
    // becomes 0.
    bool load(const std::filesystem::path& path);

    // Reads the remembered path again after another program changed it; unlike load, a file
    // that is missing or not XML is not replaced (see SettingsFile::reload).
    XmlFileState reload() override;

    // The file that save() writes, set without reading it (a copy that a change is made on).
    void setPath(std::filesystem::path path) { path_ = std::move(path); }

    // Writes the whole file to the remembered path (atomically); false without a path, when the
    // last load found the file unreadable, or when it cannot be written. The values in memory
    // stay either way.
    bool save() const override;

    // The last load found something at the path that it could not read, and left it alone.
    bool fileUnreadable() const override { return guard_.keepsFile(); }

    // The record of effect index (0 to 19); -1 means the selected effect. None when the index
    // names no effect (also for -1 while no effect is selected).
    std::optional<EffectRecord> record(int index) const;

    // The effect that index names (-1: the selected one) with its record, read together; none
    // as for record().
    std::optional<std::pair<int, EffectRecord>> recordWithIndex(int index) const;

    // Replaces the record that record(index) names; false, changing nothing, when there is none.
    // Does not save.
    bool setRecord(int index, const EffectRecord& value);

    int32_t selected() const;

    // Sets the selected effect (unchecked, as the window gives it) and saves; the save's result.
    bool select(int32_t index);
    // The same without saving: for a caller that saves the whole file itself (off its thread).
    void setSelected(int32_t index);

    // Every record 05 00 00 00, selected 20, then saves; the save's result.
    bool resetToFactory();

    const std::filesystem::path& path() const override { return path_; }

    // The bytes that save() writes.
    std::string toXml() const override;

private:
    void setFactoryValues();
    void readDocument(const pugi::xml_document& doc);

    std::filesystem::path path_;
    UnreadableFileGuard guard_;
    mutable std::mutex mutex_; // guards effects_ and selected_; never held across I/O
    std::array<EffectRecord, kEffectCount> effects_{};
    int32_t selected_ = 0;
};

} // namespace keylume
