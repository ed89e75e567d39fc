#include "binding/BindingTable.h"

#include "config/NumberReaders.h"
#include "config/XmlFile.h"

#include <cstdio>
#include <pugixml.hpp>
#include <utility>

namespace keylume {
namespace {

std::string hexText(uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", value);
    return buf;
}

MacroStep readStep(const pugi::xml_node& item) {
    MacroStep step;
    step.code = readUnsignedHex(item.attribute("code").as_string());
    step.state = readUnsignedDecimal(item.attribute("state").as_string());
    step.delay = readUnsignedDecimal(item.attribute("delay").as_string());
    step.name = item.attribute("name").as_string();
    return step;
}

KeyBinding readBinding(const pugi::xml_node& record) {
    KeyBinding binding;
    for (auto item : record.children()) {
        if (item.type() == pugi::node_element)
            binding.steps.push_back(readStep(item));
    }
    binding.code = readUnsignedHex(record.attribute("code").as_string());
    binding.play = static_cast<PlayMode>(readSignedDecimal(record.attribute("play").as_string()));
    binding.type =
        static_cast<BindingKind>(readUnsignedDecimal(record.attribute("type").as_string()));
    binding.repeat = readUnsignedDecimal(record.attribute("repeat").as_string());
    binding.name = record.attribute("name").as_string();
    binding.group = record.attribute("group").as_string();
    return binding;
}

void writeBinding(pugi::xml_node& doc, const KeyBinding& binding) {
    auto record = doc.append_child("record");
    record.append_attribute("code").set_value(hexText(binding.code).c_str());
    record.append_attribute("play").set_value(
        std::to_string(static_cast<int32_t>(binding.play)).c_str());
    record.append_attribute("type").set_value(
        std::to_string(static_cast<int32_t>(binding.type)).c_str());
    record.append_attribute("repeat").set_value(
        std::to_string(static_cast<int32_t>(binding.repeat)).c_str());
    record.append_attribute("name").set_value(binding.name.c_str());
    record.append_attribute("group").set_value(binding.group.c_str());
    for (const auto& step : binding.steps) {
        auto item = record.append_child("item");
        item.append_attribute("code").set_value(hexText(step.code).c_str());
        item.append_attribute("state").set_value(std::to_string(step.state).c_str());
        item.append_attribute("delay").set_value(std::to_string(step.delay).c_str());
        item.append_attribute("name").set_value(step.name.c_str());
    }
}

} // namespace

BindingTable::BindingTable() : own_(std::make_shared<const Bindings>()), published_(own_) {}

void BindingTable::publish(Bindings bindings) {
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
    path_ = path;
    pugi::xml_document doc;
    if (!loadXmlFile(doc, path, /*acceptEmpty=*/true)) // an empty table is the declaration alone
        return false;
    std::vector<BindingList::Entry> loaded;
    for (auto record : doc.children()) {
        if (record.type() == pugi::node_element)
            loaded.push_back(std::make_shared<const KeyBinding>(readBinding(record)));
    }
    publish(Bindings(std::move(loaded)));
    return true;
}

std::string BindingTable::toXml() const {
    pugi::xml_document doc;
    for (const auto& binding : *own_)
        writeBinding(doc, binding);
    return xmlText(doc);
}

bool BindingTable::save() const {
    if (path_.empty())
        return false;
    return writeFileAtomically(path_, toXml());
}

void BindingTable::set(KeyBinding binding) {
    auto entry = std::make_shared<const KeyBinding>(std::move(binding));
    std::vector<BindingList::Entry> next = own_->entries();
    for (auto& existing : next) {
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
