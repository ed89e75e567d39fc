/*
 * Runs the window's factory restore in two steps: a question through the message box, then, only
 * on OK, the optional beforeRestore callback and the keyboard service's restore with the window's
 * hooks. The outcome tells the caller whether the user agreed and which files were left unwritten.
 */
#include "ui/main/FactoryRestoreFlow.h"

#include "app/DeviceTexts.h"
#include "app/KeyboardService.h"
#include "ui/toolkit/MessageBox.h"

#include <QCoreApplication>

namespace keylume::ui {

FactoryRestoreFlow::FactoryRestoreFlow(KeyboardService& service, IMessageBox& messages,
                                       QWidget* owner, FactoryRestoreHooks windowHooks,
                                       std::function<void()> beforeRestore)
    : service_(service), messages_(messages), owner_(owner), hooks_(std::move(windowHooks)),
      beforeRestore_(std::move(beforeRestore)) {}

FactoryRestoreFlow::Outcome FactoryRestoreFlow::run() {
    // Cancel is the default button, so a hasty Enter changes nothing.
    const auto answer = messages_.ask(owner_, QCoreApplication::translate("", kWarningCaption),
                                      QCoreApplication::translate("", kQuestion),
                                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return {};
    if (beforeRestore_)
        beforeRestore_();
    // Hooks the window leaves empty (playback, intercept list) are the service engine's.
    return {true, service_.restoreFactory(hooks_)};
}

} // namespace keylume::ui
