#pragma once
// What the binding dialog's OK makes of its page and settings: one KeyBinding for the clicked
// key. The window takes the choice from the macro library's settings (choiceFromLibrary);
// keylumectl fills it from its arguments. Both then build the binding here.

#include "binding/KeyBinding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace keylume {

class DeviceConfig;
class MacroLibrary;

struct BindingChoice {
    BindingKind kind = BindingKind::Macro;    // the dialog's page
    PlayMode play = static_cast<PlayMode>(0); // macro page only
    int32_t repeat = 1;                       // macro page only; stored as given
    int group = -1;         // macro group index; negative: the library's current group
    uint32_t singleKey = 0; // single key page: the key code it acts as
    int media = 0;          // media key page: index into the configured media keys
    int function = 0;       // function key page: index into the configured key combinations
};

// The choice as the dialog leaves it in the library: its page, play mode value, repeat count,
// current group, single key, media key and function key indexes.
BindingChoice choiceFromLibrary(const MacroLibrary& library);

// The choice that made binding, as far as the library and the configuration still hold it, so
// the dialog can open on it: the macro group of the binding's name (one with the same steps
// first), the media key of its code, the combination of its name (one with the same keys first).
// A group, media key or combination that is no longer there is -1; a single key is its step's.
BindingChoice choiceFromBinding(const KeyBinding& binding, const MacroLibrary& library,
                                const DeviceConfig& config);

// The binding of key code/name for the choice:
//   Macro       the play mode and repeat count, a copy of the group's steps, labelled with the
//               group's name; none when the group does not exist
//   SingleKey   Direct, repeat 1, one step (the key, state 0, delay 0), labelled with its name
//   MediaKey    Direct, repeat 1, one step (the media key's code), labelled with its name; none
//               for an index outside the configured list
//   FunctionKey Count, repeat 1, every key pressed with its delay + 1 ms, then every key released
//               with its delay, labelled with its name; none for an index outside the list or a
//               combination without keys
// Any other kind gives none.
std::optional<KeyBinding> buildBinding(uint32_t code, const std::string& name,
                                       const BindingChoice& choice, const MacroLibrary& library,
                                       const DeviceConfig& config);

} // namespace keylume
