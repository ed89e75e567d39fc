#pragma once
// What a bound key's tooltip says, in the current language: the key, then what it does, with the
// kind of binding and how it plays ("G : Macro "Build" (toggle)", "F5 : Paste (Ctrl+V)",
// "A : B", "F2 : Media key "Mute"").

#include <QString>

namespace keylume {
struct KeyBinding;
}

namespace keylume::ui {

QString bindingLabel(const KeyBinding& binding);

} // namespace keylume::ui
