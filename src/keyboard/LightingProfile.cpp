/*
 * Keeps the main light profile in memory and moves it to and from its XML file. readDocument
 * parses the file into the 20-record array and the selected index, toXml serialises them back, and
 * save writes that text under a folder lock. Every access to effects_ and selected_ takes mutex_,
 * while file reading and writing run outside it. load and reload differ only in how guard_ is told
 * to treat a missing or broken file.
 */
#include "keyboard/LightingProfile.h"

#include "config/FolderLock.h"
#include "config/NumberReaders.h"
#include "config/XmlFile.h"

#include <pugixml.hpp>

namespace keylume {
namespace {

uint8_t readByte(const pugi::xml_node& node, const char* name, uint32_t missing) {
    auto attr = node.attribute(name);
    // An attribute that is present keeps only the low 8 bits of its number, so "300" reads as 44.
    return static_cast<uint8_t>(attr ? readUnsignedDecimal(attr.as_string()) : missing);
}

void writeNumber(pugi::xml_node& node, const char* name, uint32_t value) {
    node.append_attribute(name).set_value(std::to_string(value).c_str());
}

} // namespace

void LightingProfile::setFactoryValues() {
    std::lock_guard lock(mutex_);
    // Memory only: nothing is written here, which the unreadable-file case in load relies on.
    effects_.fill(kFactoryRecord);
    selected_ = kNoEffect;
}

bool LightingProfile::load(const std::filesystem::path& path) {
    path_ = path;
    pugi::xml_document doc;
    const XmlFileState state = path.empty() ? XmlFileState::Missing : readXmlFile(doc, path);
    if (guard_.noteLoad(state, UnreadableFileGuard::NotXml::Replace)) {
        // Something is there that this user cannot read, or no file at all (a FIFO, a device):
        // it may hold the user's settings, so it is not replaced, and later saves refuse too.
        setFactoryValues();
        return false;
    }
    if (state != XmlFileState::Loaded) {
        // Writes the factory file to the path; the save's result is dropped and load still returns
        // false.
        resetToFactory();
        return false;
    }
    readDocument(doc);
    return true;
}

XmlFileState LightingProfile::reload() {
    pugi::xml_document doc;
    const XmlFileState state = path_.empty() ? XmlFileState::Missing : readXmlFile(doc, path_);
    // Whatever is there is left alone: the values shown stay until the file reads again.
    guard_.noteLoad(state, UnreadableFileGuard::NotXml::Keep);
    if (state == XmlFileState::Loaded)
        readDocument(doc);
    return state;
}

void LightingProfile::readDocument(const pugi::xml_document& doc) {
    auto root = doc.child("effect");
    uint32_t sel = readUnsignedDecimal(root.attribute("sel").as_string());
    std::lock_guard lock(mutex_);
    // The comparison is unsigned: 0 to 20 are kept (20 is no effect), and 21 and above become 0.
    selected_ = sel > static_cast<uint32_t>(kNoEffect) ? 0 : static_cast<int32_t>(sel);
    int n = 0;
    for (auto item : root.children()) {
        if (n >= kEffectCount)
            break;
        // Text and comment nodes are skipped without using up a record.
        if (item.type() != pugi::node_element)
            continue;
        EffectRecord& r = effects_[n++];
        r.speed = readByte(item, "speed", 0);
        r.brightness = readByte(item, "brightness", 0);
        r.direction = readByte(item, "deriction", 0);
        r.selection = readByte(item, "selection", 1);
        // Speed 7 becomes 2 and brightness 9 becomes 5, but direction 3 resets to 0 rather than to
        // the limit.
        if (r.speed > 2)
            r.speed = 2;
        if (r.brightness > 5)
            r.brightness = 5;
        if (r.direction > 1)
            r.direction = 0;
    }
}

std::string LightingProfile::toXml() const {
    std::unique_lock lock(mutex_);
    const auto effects = effects_;
    const auto selected = selected_;
    // The copies let the XML be built without holding mutex_.
    lock.unlock();

    pugi::xml_document doc;
    auto root = doc.append_child("effect");
    // A negative selected, which setSelected accepts, is written as a large unsigned number that
    // readDocument then reads back as 0: -1 becomes 4294967295.
    root.append_attribute("sel").set_value(std::to_string(static_cast<uint32_t>(selected)).c_str());
    for (const auto& r : effects) {
        auto item = root.append_child("item");
        writeNumber(item, "speed", r.speed);
        writeNumber(item, "brightness", r.brightness);
        writeNumber(item, "deriction", r.direction);
        writeNumber(item, "selection", r.selection);
    }
    return xmlText(doc);
}

bool LightingProfile::save() const {
    if (path_.empty() || guard_.keepsFile())
        return false;
    // The folder lock lives until the function returns, so it covers the whole write.
    FolderLock lock = FolderLock::forFile(path_);
    return writeFileAtomically(path_, toXml());
}

std::optional<EffectRecord> LightingProfile::record(int index) const {
    auto found = recordWithIndex(index);
    if (!found)
        return std::nullopt;
    return found->second;
}

std::optional<std::pair<int, EffectRecord>> LightingProfile::recordWithIndex(int index) const {
    std::lock_guard lock(mutex_);
    // -1 is resolved under the same lock as the read, so the index and the record returned agree;
    // selected 20 then fails the range check.
    if (index == -1)
        index = selected_;
    if (index < 0 || index >= kEffectCount)
        return std::nullopt;
    return std::pair{index, effects_[index]};
}

int32_t LightingProfile::selected() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

bool LightingProfile::setRecord(int index, const EffectRecord& value) {
    std::lock_guard lock(mutex_);
    if (index == -1)
        index = selected_;
    if (index < 0 || index >= kEffectCount)
        return false;
    effects_[index] = value;
    return true;
}

bool LightingProfile::select(int32_t index) {
    setSelected(index);
    return save();
}

void LightingProfile::setSelected(int32_t index) {
    std::lock_guard lock(mutex_);
    selected_ = index;
}

bool LightingProfile::resetToFactory() {
    setFactoryValues();
    return save();
}

} // namespace keylume
