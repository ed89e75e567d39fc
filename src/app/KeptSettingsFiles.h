#pragma once
// The settings files that their last load left alone because it could not read them (see
// config/UnreadableFileGuard.h): the user's settings there are kept, and changes made meanwhile
// stay in memory only. A front end tells the user, with these texts (English; a window passes
// them through its translation).

#include <vector>

namespace keylume {

class SettingsRegistry;

inline constexpr char kBindingsFileKept[] =
    "record.xml could not be read; your bindings there are kept and changes are not saved";
inline constexpr char kMacrosFileKept[] =
    "macro.xml could not be read; your macros there are kept and changes are not saved";
inline constexpr char kMainLightFileKept[] =
    "ledeffect.xml could not be read; it is kept, the factory main light is used and changes are "
    "not saved";
inline constexpr char kSideLightFileKept[] =
    "sidemodel.xml could not be read; it is kept, the factory side light is used and changes are "
    "not saved";

// One text for each such file of the registry's objects, in the order record.xml, macro.xml,
// ledeffect.xml, sidemodel.xml; none when every file was read (or was missing). Objects the
// registry has not made yet are not made.
std::vector<const char*> keptSettingsFileTexts(SettingsRegistry& registry);

} // namespace keylume
