/*
 * Converts macro groups to and from the sharing file's text and picks free names for groups being
 * added. Writing reuses the library's group writer. Reading parses with pugixml, checks the shape
 * from the top down and hands over the groups only after all have been read, so a refused file
 * yields none. FreeGroupNames keeps one set of taken names, drawn from the library and the
 * caller's extra groups, plus per-name counters, so repeated takes do not restart their searches.
 */
#include "binding/MacroExchange.h"

#include "binding/MacroLibrary.h"
#include "config/XmlStream.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>

namespace keylume {
namespace {

// A missing attribute is 0, as in macro.xml; present, it must be a plain 32-bit decimal.
bool readDecimal(const pugi::xml_node& node, const char* name, uint32_t& value) {
    // An absent attribute reads as 0, but an empty one is refused: a step with no code attribute
    // is fine, while code="" is not.
    auto attribute = node.attribute(name);
    if (!attribute) {
        value = 0;
        return true;
    }
    std::string_view text = attribute.value();
    if (text.empty())
        return false;
    // Base 10 from_chars accepts no sign or blank and fails past 4294967295; end must reach the
    // text's end, so "12x" fails even though 12 was parsed.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return ec == std::errc{} && end == text.data() + text.size();
}

} // namespace

std::string macroGroupsXml(const std::vector<MacroGroup>& groups) {
    return xmlStreamText([&groups](XmlStream& xml) { writeMacroGroups(xml, groups); });
}

MacroGroupsRead readMacroGroups(std::string_view text) {
    MacroGroupsRead result;
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) {
        result.error = "it is not an XML document";
        return result;
    }
    pugi::xml_node macro;
    for (auto node : doc.children()) {
        if (node.type() != pugi::node_element)
            continue;
        if (macro || std::string_view(node.name()) != "macro") {
            result.error = "it holds more than one \"macro\" element, or another element";
            return result;
        }
        macro = node;
    }
    if (!macro) {
        result.error = "it has no \"macro\" element";
        return result;
    }
    std::vector<MacroGroup> groups;
    for (auto groupNode : macro.children()) {
        if (groupNode.type() != pugi::node_element)
            continue;
        if (std::string_view(groupNode.name()) != "group") {
            result.error = "\"macro\" holds an element other than \"group\"";
            return result;
        }
        MacroGroup group;
        group.name = groupNode.attribute("name").as_string();
        for (auto item : groupNode.children()) {
            if (item.type() != pugi::node_element)
                continue;
            MacroStep step;
            // Checked in order, element name first; any failure refuses the whole file and names
            // the group.
            if (std::string_view(item.name()) != "item" || !readDecimal(item, "code", step.code) ||
                !readDecimal(item, "state", step.state) ||
                !readDecimal(item, "delay", step.delay)) {
                result.error = "the group \"" + group.name + "\" has a step that cannot be read";
                return result;
            }
            step.name = item.attribute("name").as_string();
            group.steps.push_back(std::move(step));
        }
        groups.push_back(std::move(group));
    }
    // A group with no steps is accepted; only a "macro" without any group is refused.
    if (groups.empty()) {
        result.error = "it holds no macro";
        return result;
    }
    result.groups = std::move(groups);
    return result;
}

std::string freeGroupName(const MacroLibrary& library, const std::string& wanted,
                          const std::vector<MacroGroup>& alsoTaken) {
    return FreeGroupNames(library, alsoTaken).take(wanted);
}

FreeGroupNames::FreeGroupNames(const MacroLibrary& library,
                               const std::vector<MacroGroup>& alsoTaken, std::string word)
    : word_(std::move(word)),
      groupsSoFar_(library.groupCount() + static_cast<long long>(alsoTaken.size())) {
    for (const auto* list : {&library.groups(), &alsoTaken})
        for (const auto& g : *list)
            taken_.insert(g.name);
    nextNumber_ = groupsSoFar_;
}

std::string FreeGroupNames::take(const std::string& wanted) {
    std::string name;
    if (wanted.empty()) {
        // "Group n" from the number of groups so far, as addGroup counts.
        long long n = std::max(nextNumber_, groupsSoFar_);
        while (taken_.count(name = word_ + " " + std::to_string(n)))
            ++n;
        nextNumber_ = n + 1;
    } else if (!taken_.count(wanted)) {
        name = wanted;
    } else {
        // try_emplace starts a new wanted name at 2 and keeps an existing counter; the reference
        // updates it in place, and the increment below steps past the suffix just used.
        long long& n = nextSuffix_.try_emplace(wanted, 2).first->second;
        while (taken_.count(name = wanted + " (" + std::to_string(n) + ")"))
            ++n;
        ++n;
    }
    taken_.insert(name);
    ++groupsSoFar_;
    return name;
}

} // namespace keylume
