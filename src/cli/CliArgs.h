#pragma once
// keylumectl's command line, read into a request by a pure function: no file, device or stream
// is touched here, so every rule can be tested as a table.

#include "binding/KeyBinding.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keylume::cli {

enum class Command {
    Help,           // --help, for the program or one command (helpTopic)
    ProgramVersion, // --version: this program's own version, not the keyboard's
    Devices,
    Version,
    LightShow,
    LightMain,
    LightSide,
    Restore,
    Bindings,
    BindingsSet,
    BindingsRemove,
    BindingsClear,
    Macros,
    Keys,
    Monitor,
    Run,
    ProfileList,
    ProfileUse,
    ProfileSave,
    ProfileRename,
    ProfileDelete,
};

// What "bindings set" binds the key to.
enum class TargetKind { Key, Media, Combo, Macro };

struct Request {
    bool simulate = false;
    bool trace = false; // --trace: the core's trace lines on standard error
    std::optional<std::filesystem::path> folder;
    Command command = Command::Help;
    std::string helpTopic; // Help: "" for the whole program, else a command ("light", ...)

    // light main: effect 0-19 and the fields to change
    int effect = 0;
    std::optional<uint8_t> brightness; // 0-5
    std::optional<uint8_t> speed;      // 0-2
    std::optional<uint8_t> position;   // the record's selection: 1 left, 2 center, 3 right
    // light side: side effect 0-11 and its level
    std::optional<uint8_t> level; // 0-7

    bool yes = false; // restore without asking
    bool all = false; // devices: every HID interface, not only the configured keyboard's

    // bindings set / remove: the key, by code
    uint32_t key = 0;
    // bindings set: the target
    TargetKind target = TargetKind::Key;
    uint32_t targetKey = 0; // TargetKind::Key
    std::string targetName; // media key, combination or macro group as typed
    PlayMode mode = PlayMode::Count;
    uint32_t repeat = 1;

    // profile use / save / delete: the profile; rename: the old name, then the new one. Checked
    // by the profile store, which says why a name cannot be used.
    std::string profile;
    std::string newProfile;
};

struct ParseResult {
    std::optional<Request> request;
    std::string error;      // one line, when there is no request
    std::string usageTopic; // whose usage to show with the error ("" the program's)
};

ParseResult parseArguments(const std::vector<std::string>& args);

// The usage text of the program ("") or of one command; empty for an unknown topic.
std::string usageText(std::string_view topic);

// A key as the user names it: a key name of the key name table ("Caps Lock", any case, blanks
// and underscores left out or added: "capslock", "CAPS_LOCK"), or a key code in hexadecimal
// ("70004", "0x70039"). A name wins over hexadecimal ("A" is the key A);
// "0x" forces hexadecimal. Codes must fit the filter's key events: 1 to ffffff.
struct KeyParse {
    std::optional<uint32_t> code;
    std::string error;
};
KeyParse parseKey(std::string_view text);

// The play mode names of "--mode", and back.
std::optional<PlayMode> parsePlayMode(std::string_view name);
std::string_view playModeName(PlayMode mode); // empty for a value outside the seven

} // namespace keylume::cli
