/*
 * Reads and writes record.xml, and keeps the bindings as immutable lists whose entries are shared.
 * Every change copies the entry pointers from own_, edits that copy, and publish() swaps it in
 * under publishLock_. A reader that already holds a snapshot() keeps its old list. read() passes
 * each load result to UnreadableFileGuard, which decides whether save() may write. set() saves
 * only when it appends a binding and clearAll() always saves, while remove() never does.
 */
#include "binding/BindingTable.h"

#include "config/FolderLock.h"
#include "config/NumberReaders.h"
#include "config/XmlFile.h"
#include "config/XmlStream.h"

#include <cstdio>
#include <pugixml.hpp>
#include <utility>

namespace keylume {
namespace {

MacroStep readStep(const pugi::xml_node& item) {
    MacroStep step;
    step.code = readUnsignedHex(item.attribute("code").as_string());
    step.state = readUnsignedDecimal(item.attribute("state").as_string());
    step.delay = readUnsignedDecimal(item.attribute("delay").as_string());
    step.name = item.attribute("name").as_string();
    return step;
}

// The steps come from the record's element children, whatever their name. Text and comment nodes
// are skipped.
KeyBinding readBinding(const pugi::xml_node& record) {
    KeyBinding binding;
    for (auto item : record.children()) {
        if (item.type() == pugi::node_element)
            binding.steps.push_back(readStep(item));
    }
    binding.code = readUnsignedHex(record.attribute("code").as_string());
    // "play" is read as signed decimal, unlike "type" and "repeat", because writeBinding writes
    // all three as signed.
    binding.play = static_cast<PlayMode>(readSignedDecimal(record.attribute("play").as_string()));
    binding.type =
        static_cast<BindingKind>(readUnsignedDecimal(record.attribute("type").as_string()));
    binding.repeat = readUnsignedDecimal(record.attribute("repeat").as_string());
    binding.name = record.attribute("name").as_string();
    binding.group = record.attribute("group").as_string();
    return binding;
}

void writeBinding(XmlStream& xml, const KeyBinding& binding) {
    xml.open("record");
    xml.hexAttribute("code", binding.code);
    xml.signedAttribute("play", static_cast<int32_t>(binding.play));
    xml.signedAttribute("type", static_cast<int32_t>(binding.type));
    xml.signedAttribute("repeat", static_cast<int32_t>(binding.repeat));
    xml.attribute("name", binding.name);
    xml.attribute("group", binding.group);
    for (const auto& step : binding.steps) {
        xml.open("item");
        xml.hexAttribute("code", step.code);
        xml.unsignedAttribute("state", step.state);
        xml.unsignedAttribute("delay", step.delay);
        xml.attribute("name", step.name);
        xml.close();
    }
    xml.close();
}

} // namespace

// own_ and published_ start as one empty list, so snapshot() has a list to return before any load.
BindingTable::BindingTable() : own_(std::make_shared<const Bindings>()), published_(own_) {}

void BindingTable::publish(Bindings bindings) {
    // own_ is replaced outside the lock because only the window thread reads it. Only the shared
    // published_ needs publishLock_.
    own_ = std::make_shared<const Bindings>(std::move(bindings));
    Snapshot old;
    {
        std::lock_guard lock(publishLock_);
        old = std::exchange(published_, own_);
    }
    // old may hold the last reference to a list or a large binding: freed here, outside the lock.
}

BindingTable::Snapshot BindingTable::snapshot() const {
    std::lock_guard lock(publishLock_);
    return published_;
}

bool BindingTable::load(const std::filesystem::path& path) {
    if (path.empty())
        return false;
    // The path is remembered even when the read fails, so reload() and save() still target it. A
    // missing file is then created by the next save.
    path_ = path;
    return read(path) == XmlFileState::Loaded;
}

XmlFileState BindingTable::reload() {
    return path_.empty() ? XmlFileState::Missing : read(path_);
}

XmlFileState BindingTable::read(const std::filesystem::path& path) {
    pugi::xml_document doc;
    // An empty table is the declaration alone. Any other file that is there but not read holds
    // bindings the user may have no other copy of: it is kept, and saves refuse until a load.
    const XmlFileState state = readXmlFile(doc, path, /*acceptEmpty=*/true);
    // The guard sees every outcome, Missing included, before the early return. That lets a later
    // successful or empty read lift an earlier refusal to save.
    guard_.noteLoad(state, UnreadableFileGuard::NotXml::Keep);
    if (state != XmlFileState::Loaded)
        return state;
    std::vector<BindingList::Entry> loaded;
    // Every top-level element becomes one binding in file order, and records that share a code are
    // all kept.
    for (auto record : doc.children()) {
        if (record.type() == pugi::node_element)
            loaded.push_back(std::make_shared<const KeyBinding>(readBinding(record)));
    }
    publish(Bindings(std::move(loaded)));
    return state;
}

void BindingTable::write(XmlStream& xml) const {
    for (const auto& binding : *own_)
        writeBinding(xml, binding);
}

std::string BindingTable::toXml() const {
    return xmlStreamText([this](XmlStream& xml) { write(xml); });
}

bool BindingTable::save() const {
    if (path_.empty() || guard_.keepsFile())
        return false;
    // The folder lock is held until the streamed write ends.
    FolderLock lock = FolderLock::forFile(path_);
    // Streamed: a document of the whole table would take several times the file's size.
    return saveXmlStream(path_, [this](XmlStream& xml) { write(xml); });
}

void BindingTable::set(KeyBinding binding) {
    auto entry = std::make_shared<const KeyBinding>(std::move(binding));
    // Only the shared pointers are copied. No binding's steps are duplicated.
    std::vector<BindingList::Entry> next = own_->entries();
    for (auto& existing : next) {
        // Only the first binding with the code is replaced. The return skips the save, which is
        // left to the caller.
        if (existing->code == entry->code) {
            existing = std::move(entry);
            publish(Bindings(std::move(next)));
            return;
        }
    }
    next.push_back(std::move(entry));
    publish(Bindings(std::move(next)));
    save();
}

bool BindingTable::remove(uint32_t code) {
    const auto& entries = own_->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->code == code) {
            std::vector<BindingList::Entry> next = entries;
            // Removing index 1 from [A, B, C] publishes [A, C], and the new list still shares A
            // and C with the old one.
            next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
            publish(Bindings(std::move(next)));
            return true;
        }
    }
    return false;
}

void BindingTable::clearAll() {
    publish({});
    save();
}

const KeyBinding* BindingTable::find(uint32_t code) const {
    // The search runs on own_, not on a snapshot, so the pointer it returns lasts only until the
    // next publish().
    return findBinding(*own_, code);
}

const KeyBinding* findBinding(const BindingTable::Bindings& bindings, uint32_t code) {
    for (const auto& binding : bindings) {
        if (binding.code == code)
            return &binding;
    }
    return nullptr;
}

} // namespace keylume
