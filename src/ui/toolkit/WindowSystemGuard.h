#pragma once
// Qt ends a program with abort() when no platform plugin can show a window: a Wayland session
// without Qt's Wayland support (the qt6-wayland package), a display that does not answer, no
// display at all. While a guard lives (from before the application object is made until it is),
// such an end is said in one line with what to do, and the program ends with status 1. What the
// platform plugins say meanwhile is held back, and passed on when the start succeeds.

#include <QString>

namespace keylume::ui {

class WindowSystemGuard {
public:
    WindowSystemGuard();
    ~WindowSystemGuard();
    WindowSystemGuard(const WindowSystemGuard&) = delete;
    WindowSystemGuard& operator=(const WindowSystemGuard&) = delete;
};

struct WindowSystemEnvironment {
    QString platform;           // QT_QPA_PLATFORM
    QString waylandDisplay;     // WAYLAND_DISPLAY
    QString display;            // DISPLAY
    bool waylandPlugin = false; // Qt's Wayland platform plugin is installed
};

// The line said when no window can be shown, e.g. "no window can be shown: this is a Wayland
// session, and Qt's Wayland support is missing (install the qt6-wayland package)".
QString noWindowSystemLine(const WindowSystemEnvironment& environment);

} // namespace keylume::ui
