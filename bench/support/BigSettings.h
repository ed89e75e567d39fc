#pragma once
// The settings files at their largest, for the benchmarks that load them: a macro library of
// 1,000 groups of 100 steps (macro.xml, about 6 MB) and a binding table of 256 bindings of 1,000
// steps (record.xml, about 15 MB).

#include "binding/BindingTable.h"
#include "binding/KeyBinding.h"
#include "binding/MacroLibrary.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace keylume::bench {

// Filled before the first load, so the saves of addGroup and set have no path and return at once.
inline void fillLibrary(MacroLibrary& lib) {
    for (int g = 0; g < 1000; ++g) {
        MacroGroup& group = lib.addGroup();
        for (uint32_t s = 0; s < 100; ++s)
            group.addStep(0x00070004 + s % 26, s % 2, 10 + s, "Key " + std::to_string(s % 26));
    }
}

inline KeyBinding bigBinding(uint32_t code) {
    KeyBinding b;
    b.code = code;
    b.play = PlayMode::Count;
    b.type = BindingKind::Macro;
    b.repeat = 3;
    b.name = "Key " + std::to_string(code);
    b.group = "Group " + std::to_string(code);
    for (uint32_t s = 0; s < 1000; ++s)
        b.addStep(0x00070004 + s % 26, s % 2, 10 + s, "Key " + std::to_string(s % 26));
    return b;
}

// Writes macro.xml and record.xml at their largest into folder; false when a save failed.
inline bool writeBigSettings(const std::filesystem::path& folder) {
    MacroLibrary lib;
    fillLibrary(lib);
    lib.load(folder / MacroLibrary::kFileName); // no file yet: sets the path, keeps the groups
    BindingTable table;
    table.load(folder / BindingTable::kFileName); // no file yet: only sets the path
    // Replacing a placeholder keeps set() from saving after every binding.
    for (uint32_t k = 0; k < 256; ++k) {
        KeyBinding placeholder;
        placeholder.code = 0x00070000 + k;
        table.set(placeholder);
    }
    for (uint32_t k = 0; k < 256; ++k)
        table.set(bigBinding(0x00070000 + k));
    return lib.save() && table.save();
}

// The floor of loading both files: each parsed (as the fragments they are) and every step's
// attributes converted into a plain list, with none of the checks or objects a load makes. The
// number of steps read; 0 when a file could not be parsed.
struct BareStep {
    uint32_t code;
    uint32_t state;
    uint32_t delay;
    std::string name;
};

inline void bareConvertItems(pugi::xml_node parent, int codeBase, std::vector<BareStep>& steps) {
    for (pugi::xml_node item : parent.children("item"))
        steps.push_back({uint32_t(std::strtoul(item.attribute("code").value(), nullptr, codeBase)),
                         item.attribute("state").as_uint(), item.attribute("delay").as_uint(),
                         item.attribute("name").value()});
}

// macro.xml: groups in <macro>, decimal codes. False when it cannot be parsed.
inline bool bareParseMacro(const std::filesystem::path& file, std::vector<BareStep>& steps) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str(), pugi::parse_default | pugi::parse_fragment))
        return false;
    for (pugi::xml_node group : doc.child("macro").children("group"))
        bareConvertItems(group, 10, steps);
    return true;
}

// record.xml: top-level records, hexadecimal codes. False when it cannot be parsed.
inline bool bareParseRecord(const std::filesystem::path& file, std::vector<BareStep>& steps) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str(), pugi::parse_default | pugi::parse_fragment))
        return false;
    for (pugi::xml_node binding : doc.children("record"))
        bareConvertItems(binding, 16, steps);
    return true;
}

// Both files; the number of steps read, 0 when a file could not be parsed.
inline size_t bareParseAndConvert(const std::filesystem::path& macroFile,
                                  const std::filesystem::path& recordFile,
                                  std::vector<BareStep>& steps) {
    steps.clear();
    if (!bareParseMacro(macroFile, steps) || !bareParseRecord(recordFile, steps))
        return 0;
    return steps.size();
}

} // namespace keylume::bench
