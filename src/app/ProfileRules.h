#pragma once
// The rules of automatic profile switching, kept in profiles/rules.xml of the settings folder:
//
//   <?xml version="1.0"?>
//   <rules enabled="1" otherwise="default">
//   	<rule class="Steam" profile="Games" />
//   </rules>
//
// "When the focused window's class is C, use profile P; otherwise the profile named by
// otherwise". Parsing and encoding are pure; ProfileStore reads and writes the file.
//
// Matching: a rule's class (an X11 window class or a Wayland application id) matches either of
// the focused window's two names (see FocusedWindow), ASCII case-insensitively, whole; a
// reverse-DNS application id ("org.gnome.Nautilus") also matches the plain name its program has
// on the other desktop ("Nautilus"), and a ".desktop" ending is ignored. The first matching rule
// wins. Our own windows (kOwnWindowClass)
// keep the current profile whatever the rules say, so the user can edit the profile of a game
// while switching is on. No focused window (both names empty) keeps it too: the focus passes
// through nothing between two windows, and a switch there and back would be two for none.

#include "platform/FocusWatcher.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keylume {

inline constexpr char kProfileRulesFile[] = "rules.xml";
// The window program's WM_CLASS (its application name, and the executable's name).
inline constexpr char kOwnWindowClass[] = "keylume";
// Far above what a hand-made list holds; a file beyond it is cut there, not read into memory.
inline constexpr std::size_t kMaxProfileRules = 256;
// In bytes; WM_CLASS names are short words.
inline constexpr std::size_t kMaxWindowClassBytes = 256;

struct ProfileRule {
    std::string windowClass;
    std::string profile;
    bool operator==(const ProfileRule&) const = default;
};

struct ProfileRules {
    bool enabled = false;
    std::string otherwise = "default";
    std::vector<ProfileRule> rules;
    bool operator==(const ProfileRules&) const = default;
};

struct ParsedProfileRules {
    ProfileRules rules;
    // False when the text is not an XML document with a <rules> root: rules then holds the
    // defaults (switching off).
    bool ok = true;
    // One line each for what was left out or replaced ("rule 3: ..."); empty when all was used.
    std::vector<std::string> problems;
};

// Lenient, as the other settings files are read: unknown elements and attributes are ignored;
// a rule without a class or a profile, with a class longer than kMaxWindowClassBytes or holding
// control characters, with a profile name that profileNameProblem refuses, or with a class an
// earlier rule already has (it could never match), is left out; rules past kMaxProfileRules
// are left out; an otherwise that is not a usable name is "default". enabled is on only for
// "1" or "true".
ParsedProfileRules parseProfileRules(std::string_view text);

// The file's text, as the other settings files are written (declaration, one tab per level).
// Rules that the parser would leave out are left out here too, so what is saved reads back the
// same.
std::string encodeProfileRules(const ProfileRules& rules);

// Whether either of the window's names is kOwnWindowClass (ASCII case-insensitively).
bool isOwnWindow(const platform::FocusedWindow& window);

// Whether the rule's class names this window (see above).
bool ruleMatches(const ProfileRule& rule, const platform::FocusedWindow& window);

// The profile to use while window has the focus; nothing when the active one stays (switching
// off, our own window, no window). A rule naming a profile that is not in profiles (deleted
// since) is passed over; an otherwise that is not in it is "default".
std::optional<std::string> chooseProfile(const ProfileRules& rules,
                                         const platform::FocusedWindow& window,
                                         const std::vector<std::string>& profiles);

} // namespace keylume
