/*
 * Keeps the side light profile in memory and moves it to and from its XML file as LightingProfile
 * does, but with 12 two-byte records whose only stored field is the level nibble, and with no lock
 * around entries_ and selected_.
 */
#include "keyboard/SideLightProfile.h"

#include "config/FolderLock.h"
#include "config/NumberReaders.h"
#include "config/XmlFile.h"

#include <pugixml.hpp>

namespace keylume {

bool SideLightProfile::load(const std::filesystem::path& path) {
    path_ = path;
    pugi::xml_document doc;
    const XmlFileState state = path.empty() ? XmlFileState::Missing : readXmlFile(doc, path);
    if (guard_.noteLoad(state, UnreadableFileGuard::NotXml::Replace)) {
        // Not replaced: it may hold the user's settings (see LightingProfile::load).
        setFactoryValues();
        return false;
    }
    if (state != XmlFileState::Loaded) {
        // Writes the factory file to the path; the save's result is dropped.
        resetToFactory();
        return false;
    }
    readDocument(doc);
    return true;
}

XmlFileState SideLightProfile::reload() {
    pugi::xml_document doc;
    const XmlFileState state = path_.empty() ? XmlFileState::Missing : readXmlFile(doc, path_);
    // Whatever is there is left alone: the values shown stay until the file reads again.
    guard_.noteLoad(state, UnreadableFileGuard::NotXml::Keep);
    if (state == XmlFileState::Loaded)
        readDocument(doc);
    return state;
}

void SideLightProfile::readDocument(const pugi::xml_document& doc) {
    auto root = doc.child("effect");
    uint32_t sel = readUnsignedDecimal(root.attribute("sel").as_string());
    // The comparison is unsigned: 0 to 12 are kept, and 13 and above become 0.
    selected_ = sel > static_cast<uint32_t>(kNoEffect) ? 0 : static_cast<int32_t>(sel);

    int n = 0;
    for (auto item : root.children()) {
        if (n >= kEntryCount)
            break;
        if (item.type() != pugi::node_element)
            continue;
        SideRecord& r = entries_[n++];
        // "23" masks to 7 and is kept; "9" stays 9 and the next check turns it to 0. setLevel
        // leaves the low nibble of byte0 and all of byte1 as they were.
        r.setLevel(static_cast<uint8_t>(
            readUnsignedDecimal(item.attribute("brightness").as_string()) & 0x0F));
        if (r.level() > 7)
            r.setLevel(0);
    }
}

std::string SideLightProfile::toXml() const {
    pugi::xml_document doc;
    auto root = doc.append_child("effect");
    root.append_attribute("sel").set_value(
        std::to_string(static_cast<uint32_t>(selected_)).c_str());
    // Only the level is written, so the reserved bits exist in memory alone.
    for (const auto& r : entries_)
        root.append_child("item")
            .append_attribute("brightness")
            .set_value(std::to_string(r.level()).c_str());
    return xmlText(doc);
}

bool SideLightProfile::save() const {
    if (path_.empty() || guard_.keepsFile())
        return false;
    FolderLock lock = FolderLock::forFile(path_);
    return writeFileAtomically(path_, toXml());
}

std::optional<SideRecord> SideLightProfile::record(int index) const {
    auto found = recordWithIndex(index);
    if (!found)
        return std::nullopt;
    return found->second;
}

std::optional<std::pair<int, SideRecord>> SideLightProfile::recordWithIndex(int index) const {
    // selected_ is read with no lock, so -1 resolves to the selection at that moment; selected 12
    // then fails the range check.
    if (index == -1)
        index = selected_;
    if (index < 0 || index >= kEntryCount)
        return std::nullopt;
    return std::pair{index, entries_[index]};
}

bool SideLightProfile::setRecord(int index, const SideRecord& value) {
    if (index == -1)
        index = selected_;
    if (index < 0 || index >= kEntryCount)
        return false;
    entries_[index] = value;
    return true;
}

bool SideLightProfile::select(int32_t index) {
    selected_ = index;
    return save();
}

void SideLightProfile::setFactoryValues() {
    for (int i = 0; i < kEntryCount; ++i) {
        SideRecord& r = entries_[i];
        // Side effects 0 to 2 get level 4 and the rest get 7; setLevel keeps the low nibble of
        // byte0.
        r.setLevel(i < 3 ? 4 : 7);
        // AND 0xF1 clears bits 1 to 3 and keeps bits 0 and 4 to 7, then bit 0 is set.
        r.byte1 = static_cast<uint8_t>((r.byte1 & 0xF1) | 0x01);
    }
    // Unlike the main light, whose factory selection is no effect, side effect 0 ends up selected.
    selected_ = 0;
}

bool SideLightProfile::resetToFactory() {
    setFactoryValues();
    return save();
}

} // namespace keylume
