#pragma once
// The factory restore of the program's files and of the keyboard, in the one order every front
// end follows: macro library, binding table, main light, side light, the engine brought to
// rest, the side light sent for side effect 0, the binding table emptied once more, then the
// keyboard's own restore command. The window and keylumectl both run it; the steps that only a
// front end can do come in as hooks.
//
// The reset macro library is saved at once, so the macros just restored away do not come back
// at the next start.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace keylume {

class CommandPacer;
class HidDevice;
class SettingsRegistry;

// What every front end adds after a restore: it resets the active settings files only, and the
// profiles kept in profiles/ are not touched (English; a window passes it through its
// translation; %1 is the active profile's name).
inline constexpr char kRestoreKeepsProfiles[] =
    "The settings of the active profile \"%1\" were reset; other profiles keep theirs.";

struct FactoryRestoreHooks {
    // Stops a running playback and waits for its end (a macro that plays stops).
    std::function<void()> stopPlayback;
    // Sends the filter the intercept list of the now empty binding table.
    std::function<void()> sendInterceptList;
    // Shows the restored lighting (without sending it: that is done here).
    std::function<void()> showLighting;
    // Clears the marks of bound keys.
    std::function<void()> clearKeyMarks;
};

// How the restore's commands reach the keyboard: straight through the channel (keylumectl's
// one thread) or through a front end's command sender (the window, whose thread never waits).
struct FactoryRestoreCommands {
    // The keyboard takes the lighting command better after a short rest: 100 ms before the
    // side light.
    std::function<void()> rest;
    // The side light of the selected side effect.
    std::function<void()> sendSideLight;
    // The keyboard's own restore command; the bytes written when known at once, else 0.
    std::function<size_t()> sendRestore;
};

struct FactoryRestoreResult {
    // The settings files that could not be written (each reset stays in memory all the same).
    std::vector<std::filesystem::path> unsaved;
    // What the keyboard took of the restore command: 8, or 0 when it was not delivered.
    size_t restoreBytes = 0;
};

// Runs on the window thread (or keylumectl's one thread). The registry's macro library, binding
// table and both lighting profiles must have been loaded (they know their paths). A closed
// channel is not tested for: the files are reset and the commands simply fail.
FactoryRestoreResult runFactoryRestore(SettingsRegistry& registry, HidDevice& channel,
                                       CommandPacer& pacer, const FactoryRestoreHooks& hooks = {});

// The same with the commands given: the files and hooks as above, the commands in their order.
FactoryRestoreResult runFactoryRestore(SettingsRegistry& registry,
                                       const FactoryRestoreCommands& commands,
                                       const FactoryRestoreHooks& hooks = {});

} // namespace keylume
