#include "binding/MacroLibrary.h"

#include "config/NumberReaders.h"
#include "config/XmlFile.h"

#include <pugixml.hpp>

namespace keylume {
namespace {

uint32_t readNumber(const pugi::xml_node& node, const char* name) {
    return readUnsignedDecimal(node.attribute(name).as_string());
}

int32_t readSetting(const pugi::xml_node& config, const char* name) {
    return static_cast<int32_t>(readNumber(config, name));
}

void writeNumber(pugi::xml_node& node, const char* name, int32_t value) {
    node.append_attribute(name).set_value(std::to_string(value).c_str());
}

void writeUnsigned(pugi::xml_node& node, const char* name, uint32_t value) {
    node.append_attribute(name).set_value(std::to_string(value).c_str());
}

} // namespace

bool MacroLibrary::load(const std::filesystem::path& path) {
    if (path.empty())
        return false;
    path_ = path;
    pugi::xml_document doc;
    if (!loadXmlFile(doc, path))
        return false;

    groups_.clear();
    for (auto groupNode : doc.child("macro").children()) {
        if (groupNode.type() != pugi::node_element)
            continue;
        MacroGroup group;
        for (auto item : groupNode.children()) {
            if (item.type() != pugi::node_element)
                continue;
            group.addStep(readNumber(item, "code"), readNumber(item, "state"),
                          readNumber(item, "delay"), item.attribute("name").as_string());
        }
        group.name = groupNode.attribute("name").as_string();
        groups_.push_back(std::move(group));
    }

    if (auto config = doc.child("config")) {
        type = readSetting(config, "type");
        repeat = readSetting(config, "repeat");
        delayMode = readSetting(config, "mode");
        fixedDelay = readSetting(config, "delay");
        media = readSetting(config, "media");
        function = readSetting(config, "function");
        currentGroup = readSetting(config, "group");
        singleKey = readNumber(config, "skcode");
        playModeIndex = readSetting(config, "play");
    }
    return true;
}

std::string MacroLibrary::toXml() const {
    pugi::xml_document doc;
    auto config = doc.append_child("config");
    writeNumber(config, "type", type);
    writeNumber(config, "repeat", repeat);
    writeNumber(config, "mode", delayMode);
    writeNumber(config, "delay", fixedDelay);
    writeNumber(config, "media", media);
    writeNumber(config, "function", function);
    writeNumber(config, "group", currentGroup);
    writeNumber(config, "skcode", static_cast<int32_t>(singleKey));
    writeNumber(config, "play", playModeIndex);

    auto macro = doc.append_child("macro");
    for (const auto& group : groups_) {
        auto groupNode = macro.append_child("group");
        groupNode.append_attribute("name").set_value(group.name.c_str());
        for (const auto& step : group.steps) {
            auto item = groupNode.append_child("item");
            writeUnsigned(item, "code", step.code);
            writeUnsigned(item, "state", step.state);
            writeUnsigned(item, "delay", step.delay);
            item.append_attribute("name").set_value(step.name.c_str());
        }
    }
    return xmlText(doc);
}

bool MacroLibrary::save() const {
    if (path_.empty())
        return false;
    return writeFileAtomically(path_, toXml());
}

MacroGroup* MacroLibrary::group(int index) {
    if (index < 0)
        index = currentGroup;
    return index >= 0 && index < groupCount() ? &groups_[index] : nullptr;
}

const MacroGroup* MacroLibrary::group(int index) const {
    return const_cast<MacroLibrary*>(this)->group(index);
}

MacroGroup& MacroLibrary::addGroup() {
    int n = groupCount();
    std::string name;
    for (;; ++n) {
        name = "Group " + std::to_string(n);
        bool taken = false;
        for (const auto& g : groups_)
            taken = taken || g.name == name;
        if (!taken)
            break;
    }
    groups_.push_back({std::move(name), {}});
    save();
    return groups_.back();
}

bool MacroLibrary::removeGroup(int index) {
    if (index < 0 || index >= groupCount())
        return false;
    groups_.erase(groups_.begin() + index);
    save();
    return true;
}

bool MacroLibrary::renameGroup(int index, const std::string& name) {
    if (index < 0 || index >= groupCount() || groups_[index].name == name)
        return false;
    groups_[index].name = name;
    save();
    return true;
}

void MacroLibrary::reset() {
    type = 0;
    repeat = 1;
    fixedDelay = 10;
    delayMode = 0;
    media = 0;
    function = 0;
    singleKey = 0;
    currentGroup = 0;
    playModeValue = 0;
    playModeIndex = 0;
    groups_.clear();
}

} // namespace keylume
