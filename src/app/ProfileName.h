#pragma once
// Profile names: each names a folder profiles/<name>/ of the settings folder, so a name must be
// one plain folder name on every system, and it travels unchanged through keylumectl's records
// (tab-separated, one a line) and the window's lists. Any script is welcome; the bytes are kept
// and shown as given.

#include <cstddef>
#include <string>
#include <string_view>

namespace keylume {

inline constexpr char kDefaultProfile[] = "default";
// In bytes of UTF-8, well under any file system's limit for one name.
inline constexpr std::size_t kProfileNameMaxBytes = 64;

// Why name cannot name a profile, for a message ("a profile name must not ..."); empty when it
// can. Refused: empty, longer than kProfileNameMaxBytes, not valid UTF-8, a path separator ('/'
// or '\\'), a leading dot (hidden, and "." and ".."), a control character (NUL, tab, newline,
// ...), a blank at either end (two names the eye cannot tell apart), and the name of the rules
// file that shares the profiles folder.
std::string profileNameProblem(std::string_view name);

} // namespace keylume
