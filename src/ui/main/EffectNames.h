#pragma once
// The names of the keyboard's light effects, in list order (entry index = effect index), in the
// current language.

#include <QStringList>

namespace keylume::ui {

// The 20 main light effects: 0 steady, 1 a sweep from a start position, 2 to 19 animated.
QStringList mainEffectNames();

// The 12 side light effects: 0 to 2 animated (their level is a speed), 3 to 11 steady colours
// (their level is a brightness).
QStringList sideEffectNames();

} // namespace keylume::ui
