/*
 * Loads, edits and saves the macro library and the dialog settings held in macro.xml. read parses
 * with pugixml, reports the outcome to the unreadable-file guard and only then replaces the groups
 * and settings. write emits config and then the groups through a stream, and save runs it under a
 * folder lock. addGroup, appendGroups, removeGroup and renameGroup save as soon as they change the
 * list, while reset does not. save refuses while the guard keeps a file, so a failed load never
 * overwrites it.
 */
#include "binding/MacroLibrary.h"

#include "config/FolderLock.h"
#include "config/NumberReaders.h"
#include "config/XmlFile.h"
#include "config/XmlStream.h"

#include <pugixml.hpp>

namespace keylume {
namespace {

uint32_t readNumber(const pugi::xml_node& node, const char* name) {
    return readUnsignedDecimal(node.attribute(name).as_string());
}

int32_t readSetting(const pugi::xml_node& config, const char* name) {
    // The unsigned value is reinterpreted as signed, so a stored 4294967295 becomes -1.
    return static_cast<int32_t>(readNumber(config, name));
}

} // namespace

bool MacroLibrary::load(const std::filesystem::path& path) {
    if (path.empty())
        return false;
    path_ = path;
    return read(path) == XmlFileState::Loaded;
}

XmlFileState MacroLibrary::reload() {
    return path_.empty() ? XmlFileState::Missing : read(path_);
}

XmlFileState MacroLibrary::read(const std::filesystem::path& path) {
    pugi::xml_document doc;
    // A declaration alone holds no macro and reads as an empty library; any other file that is
    // there but not read is kept (see BindingTable::load).
    const XmlFileState state = readXmlFile(doc, path, /*acceptEmpty=*/true);
    // Noted before the early return, so save() follows this read's outcome rather than an earlier
    // one's.
    guard_.noteLoad(state, UnreadableFileGuard::NotXml::Keep);
    if (state != XmlFileState::Loaded)
        return state;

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

    // playModeValue is not among these settings and keeps whatever value it had.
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
    return state;
}

void MacroLibrary::write(XmlStream& xml) const {
    xml.open("config");
    xml.signedAttribute("type", type);
    xml.signedAttribute("repeat", repeat);
    xml.signedAttribute("mode", delayMode);
    xml.signedAttribute("delay", fixedDelay);
    xml.signedAttribute("media", media);
    xml.signedAttribute("function", function);
    xml.signedAttribute("group", currentGroup);
    // Written through the signed writer, so a key code with bit 31 set appears negative in the
    // file.
    xml.signedAttribute("skcode", static_cast<int32_t>(singleKey));
    xml.signedAttribute("play", playModeIndex);
    xml.close();

    writeMacroGroups(xml, groups_);
}

void writeMacroGroups(XmlStream& xml, const std::vector<MacroGroup>& groups) {
    xml.open("macro");
    for (const auto& group : groups) {
        xml.open("group");
        xml.attribute("name", group.name);
        for (const auto& step : group.steps) {
            xml.open("item");
            xml.unsignedAttribute("code", step.code);
            xml.unsignedAttribute("state", step.state);
            xml.unsignedAttribute("delay", step.delay);
            xml.attribute("name", step.name);
            xml.close();
        }
        xml.close();
    }
    xml.close();
}

std::string MacroLibrary::toXml() const {
    return xmlStreamText([this](XmlStream& xml) { write(xml); });
}

bool MacroLibrary::save() const {
    if (path_.empty() || guard_.keepsFile())
        return false;
    // Held across the whole write, until the function returns.
    FolderLock lock = FolderLock::forFile(path_);
    // Streamed: a document of the whole library would take several times the file's size.
    return saveXmlStream(path_, [this](XmlStream& xml) { write(xml); });
}

MacroGroup* MacroLibrary::group(int index) {
    // An index of -1, with currentGroup 5 and three groups, gives null.
    if (index < 0)
        index = currentGroup;
    return index >= 0 && index < groupCount() ? &groups_[index] : nullptr;
}

const MacroGroup* MacroLibrary::group(int index) const {
    return const_cast<MacroLibrary*>(this)->group(index);
}

MacroGroup& MacroLibrary::addGroup(const std::string& word) {
    int n = groupCount();
    std::string name;
    // With groups "Group 0" and "Group 2", n starts at the count 2, finds that name taken and
    // gives "Group 3".
    for (;; ++n) {
        name = word + " " + std::to_string(n);
        bool taken = false;
        for (const auto& g : groups_)
            taken = taken || g.name == name;
        if (!taken)
            break;
    }
    groups_.push_back({std::move(name), {}});
    // save's result is not checked: a refused or failed save still leaves the new group in memory.
    save();
    // The reference points into groups_ and may be invalidated when groups are later added or
    // removed.
    return groups_.back();
}

void MacroLibrary::appendGroups(std::vector<MacroGroup> groups) {
    // Names are taken as given, even when they repeat an existing group's name.
    for (auto& group : groups)
        groups_.push_back(std::move(group));
    save();
}

bool MacroLibrary::removeGroup(int index) {
    if (index < 0 || index >= groupCount())
        return false;
    // Later groups shift down by one, so currentGroup may now name another group or lie past the
    // end.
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
    // These are the same defaults as the field initialisers; playModeValue is reset even though
    // the file never stores it.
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
