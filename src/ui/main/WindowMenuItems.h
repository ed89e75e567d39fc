#pragma once
// The main window's menu commands (the "more" menu's and the tray's), and the items the window
// adds to the package's menus.

#include <QtGlobal>

class QAction;
class QMenu;

namespace keylume::ui {

inline constexpr quint32 kMenuFirmwareCheck = 1;
inline constexpr quint32 kMenuExit = 6;
inline constexpr quint32 kMenuSimulatedKeyboard = 7;
inline constexpr quint32 kMenuAutostart = 8;
inline constexpr quint32 kMenuShowWindow = 9;

extern const char* const kSimulatedKeyboardItem;
extern const char* const kAutostartItem;

// A command the package's menu does not hold, added just above its "Exit" (and the separator
// before it), else at the end. Null without a menu.
QAction* offerMenuItem(QMenu* menu, quint32 command, const char* text);

} // namespace keylume::ui
