#pragma once
// Macros shared between users as files in macro.xml's own form: one top-level "macro" element
// holding "group" elements with their "item" steps, numbers in decimal.
//
//   <?xml version="1.0"?>
//   <macro>
//   	<group name="Build">
//   		<item code="458756" state="1" delay="120" name="A" />
//   	</group>
//   </macro>
//
// Writing gives exactly the bytes macro.xml has for the same groups. Reading is strict where
// macro.xml's is lenient, since the file comes from elsewhere: anything but that shape is refused
// with a reason, and nothing is taken from a refused file.

#include "binding/MacroGroup.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace keylume {

class MacroLibrary;

// The file's text for the groups.
std::string macroGroupsXml(const std::vector<MacroGroup>& groups);

struct MacroGroupsRead {
    std::vector<MacroGroup> groups; // empty when refused
    std::string error;              // why the text was refused; empty on success
    bool ok() const { return error.empty(); }
};

// The groups of a file's text. Refused: text that is not XML, a top-level element other than
// one "macro", a "macro" without groups, a child of "macro" that is not a "group", a child of a
// group that is not an "item", and a number that is not a plain decimal of 32 bits.
MacroGroupsRead readMacroGroups(std::string_view text);

// The name a group added to the library takes: wanted when no group has it, else wanted with
// " (2)", " (3)"... the first that is free. An empty name takes the "Group %d" name that the
// library's addGroup would give (FreeGroupNames: with the word it is given).
std::string freeGroupName(const MacroLibrary& library, const std::string& wanted,
                          const std::vector<MacroGroup>& alsoTaken = {});

// freeGroupName for many groups added one after another (an import): each name taken is taken
// for the next ones too. Each call costs about the length of the name, however many groups share
// it, so thousands of groups of one name are named in linear time.
class FreeGroupNames {
public:
    explicit FreeGroupNames(const MacroLibrary& library,
                            const std::vector<MacroGroup>& alsoTaken = {},
                            std::string word = "Group");
    // freeGroupName(library, wanted, the groups named so far), and that name is now taken.
    std::string take(const std::string& wanted);

private:
    std::unordered_set<std::string> taken_;
    // Per wanted name, the first " (n)" not yet known to be taken: names are only ever added, so
    // a later search never needs to look below it.
    std::unordered_map<std::string, long long> nextSuffix_;
    std::string word_;      // of the "Group %d" names
    long long nextNumber_;  // the same for "Group %d"
    long long groupsSoFar_; // the library's groups and those named so far
};

} // namespace keylume
