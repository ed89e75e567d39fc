#pragma once
// The factory restore as the main window runs it: the question first (caption "Warning", OK and
// Cancel, owned by the window), then, on OK, the keyboard service's restore, which the window
// and keylumectl share. The window brings two hooks: the restored lights shown in the lists
// (nothing sent: the restore sends the side light itself) and every key mark cleared.
//
// The restore sets restore pending first, so the keyboard's disconnection after its restore
// command keeps the window open; the arrival that follows sends the lights again.

#include "app/FactoryRestore.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

class QWidget;

namespace keylume {
class KeyboardService;
}

namespace keylume::ui {

class IMessageBox;

class FactoryRestoreFlow {
public:
    static constexpr const char* kQuestion =
        "All settings will be restored, are you sure you want to continue?";

    struct Outcome {
        bool confirmed = false;
        // The settings files that could not be written (their reset holds in memory).
        std::vector<std::filesystem::path> unsaved;
    };

    // beforeRestore runs once the user said OK, before any file is reset: the window lets its
    // waiting saves reach the files first, so none of them lands over a restored file.
    FactoryRestoreFlow(KeyboardService& service, IMessageBox& messages, QWidget* owner,
                       FactoryRestoreHooks windowHooks, std::function<void()> beforeRestore = {});

    // Asks, and restores on OK. Anything but OK changes nothing.
    Outcome run();

private:
    KeyboardService& service_;
    IMessageBox& messages_;
    QWidget* owner_;
    FactoryRestoreHooks hooks_;
    std::function<void()> beforeRestore_;
};

} // namespace keylume::ui
