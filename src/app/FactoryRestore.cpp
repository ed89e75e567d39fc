/*
 * Resets the macro library, the binding table and both lighting profiles held by a settings
 * registry, then drives the keyboard through command callbacks and front-end hooks in one fixed
 * order. The channel overload builds those callbacks over a HidDevice and CommandPacer, with a 100
 * ms sleep as the rest, and hands them to the command overload, which does all the work. Each
 * settings file that fails to save is recorded once in the result, and any hook or command left
 * empty is skipped.
 */
#include "app/FactoryRestore.h"

#include "app/SettingsRegistry.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "hid/HidDevice.h"
#include "keyboard/CommandPacer.h"
#include "keyboard/KeyboardCommands.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace keylume {
namespace {

// Records a path only when its save failed, and only once: record.xml is saved twice, so a second
// failure adds no duplicate.
void note(FactoryRestoreResult& result, bool saved, const std::filesystem::path& path) {
    if (!saved &&
        std::find(result.unsaved.begin(), result.unsaved.end(), path) == result.unsaved.end())
        result.unsaved.push_back(path);
}

// An empty std::function would throw bad_function_call if invoked, so every hook and command
// passed through here is optional.
void call(const std::function<void()>& hook) {
    if (hook)
        hook();
}

} // namespace

FactoryRestoreResult runFactoryRestore(SettingsRegistry& registry, HidDevice& channel,
                                       CommandPacer& pacer, const FactoryRestoreHooks& hooks) {
    // The lambdas capture the channel, pacer and registry by reference; they are called only
    // inside the runFactoryRestore call below, while those objects are still alive.
    FactoryRestoreCommands commands;
    commands.rest = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    commands.sendSideLight = [&] {
        sendSideLight(channel, pacer, registry.get<SideLightProfile>(), -1);
    };
    commands.sendRestore = [&] { return sendFactoryRestore(channel); };
    return runFactoryRestore(registry, commands, hooks);
}

FactoryRestoreResult runFactoryRestore(SettingsRegistry& registry,
                                       const FactoryRestoreCommands& commands,
                                       const FactoryRestoreHooks& hooks) {
    FactoryRestoreResult result;
    auto& library = registry.get<MacroLibrary>();
    auto& table = registry.get<BindingTable>();
    auto& main = registry.get<LightingProfile>();
    auto& side = registry.get<SideLightProfile>();

    library.reset();
    note(result, library.save(), library.path());

    table.clearAll();
    note(result, table.save(), table.path());

    note(result, main.resetToFactory(), main.path());
    note(result, side.resetToFactory(), side.path());

    call(hooks.stopPlayback);
    call(hooks.sendInterceptList);

    call(commands.rest);

    // The side light is selected again and sent for side effect 0; the main light's selection
    // is now "none", so no main light command goes out.
    note(result, side.select(side.selected()), side.path());
    call(commands.sendSideLight);
    call(hooks.showLighting);
    call(hooks.clearKeyMarks);

    // Emptied and saved again after the hooks and the side light have run, so the table left in
    // memory and on disk is empty whatever ran in between.
    table.clearAll();
    note(result, table.save(), table.path());

    // With no sendRestore command, restoreBytes stays 0, the same value as an undelivered restore.
    if (commands.sendRestore)
        result.restoreBytes = commands.sendRestore();
    return result;
}

} // namespace keylume
