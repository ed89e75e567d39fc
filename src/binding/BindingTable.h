#pragma once
// The process-wide table of re-bound keys, kept in record.xml in the program folder.
//
// Threads: the table is changed only on the window thread (load, set, remove, clearAll) while the
// dispatch reads it on the filter monitor's thread. Every change builds a new immutable list and
// publishes it at once; snapshot() hands any thread the list as it stood at one moment, which
// stays valid and unchanged for as long as the caller holds it. A reader never blocks the window
// thread and never sees half a change. The lists share their bindings (see BindingList), so a
// change costs the one binding it makes plus a pointer per other binding, whatever their steps.
//
// record.xml: one top-level "record" element per binding, in table order, and no common root;
// an empty table is the XML declaration alone:
//   <?xml version="1.0"?>
//   <record code="70004" play="1" type="1" repeat="0" name="A" group="B">
//   	<item code="70005" state="1" delay="0" name="B" />
//   </record>
// Key codes are hexadecimal (lower case, no prefix); "play", "type" and "repeat" are written as
// signed decimal, "state" and "delay" as unsigned decimal. Reading is lenient: elements of any
// name are taken as bindings and steps, a missing attribute reads as 0 or empty, numbers are
// read as config/NumberReaders.h describes, and a key code reads as an unsigned 32-bit value.

#include "binding/BindingList.h"
#include "binding/KeyBinding.h"
#include "config/SettingsFile.h"
#include "config/UnreadableFileGuard.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace keylume {

class XmlStream;

class BindingTable : public SettingsFile {
public:
    static constexpr int kRegistrySlot = 2;
    static constexpr const char* kFileName = "record.xml";

    using Bindings = BindingList;
    using Snapshot = std::shared_ptr<const Bindings>;

    BindingTable();
    BindingTable(const BindingTable&) = delete;
    BindingTable& operator=(const BindingTable&) = delete;

    // --- Any thread ---

    // The bindings in table order as of now; never null. Holding it keeps that list alive and
    // unchanged; later changes publish a new list and do not touch this one.
    Snapshot snapshot() const;

    // --- Window thread only ---

    // Reads record.xml. An empty path returns false and changes nothing. Otherwise the path is
    // remembered first and false is returned, the bindings left as they were, when the file is
    // missing (a later save creates it) or cannot be read: something there that is not a regular
    // file or not readable by this user, or text that is not XML (an XML declaration alone is an
    // empty table). Such a file may hold the user's bindings: it is left alone, fileUnreadable()
    // is set and save() refuses until a later load reads a file or finds none. On success the
    // bindings are replaced by the file's, in file order, duplicates of a code included.
    bool load(const std::filesystem::path& path);

    // Reads the remembered path again, as load does (see SettingsFile::reload).
    XmlFileState reload() override;

    // Writes the whole table to the remembered path (atomically, see config/XmlFile.h). False
    // when no path is known, the last load found the file unreadable, or the file cannot be
    // written; the table is unchanged either way.
    bool save() const override;

    // The last load found a file it could not read and left it alone; save() refuses.
    bool fileUnreadable() const override { return guard_.keepsFile(); }

    // A binding with binding.code already in the table replaces the first such binding in place
    // and the file is not written (the caller saves). A new code is appended and the file saved.
    void set(KeyBinding binding);

    // Removes the first binding with that code; false when there is none. Does not save.
    bool remove(uint32_t code);

    // Removes every binding and saves.
    void clearAll();

    // The current bindings in table order; the reference stays valid until the next change.
    const Bindings& bindings() const { return *own_; }
    size_t size() const { return own_->size(); }

    // The first binding with that code, or null; valid until the next change.
    const KeyBinding* find(uint32_t code) const;

    const std::filesystem::path& path() const override { return path_; }

    // The bytes that save() writes. A caller that writes them itself checks fileUnreadable().
    std::string toXml() const override;

private:
    // The elements that save() writes.
    void write(XmlStream& xml) const;
    void publish(Bindings bindings);
    XmlFileState read(const std::filesystem::path& path);

    std::filesystem::path path_;
    UnreadableFileGuard guard_;
    Snapshot own_; // the window thread's view; same list as published_
    // Guards only the copying of published_, a pointer and a reference count, so neither side
    // waits for more than that. (std::atomic<std::shared_ptr> would do, but libstdc++ 12's
    // spin lock inside it is invisible to ThreadSanitizer.)
    mutable std::mutex publishLock_;
    Snapshot published_;
};

// The first binding with that code in a list (a snapshot, say), or null.
const KeyBinding* findBinding(const BindingTable::Bindings& bindings, uint32_t code);

} // namespace keylume
