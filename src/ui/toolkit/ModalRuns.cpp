/*
 * Marks each dialog run through runModally with a dynamic property, so modalRunUnderWay can tell
 * when an exec loop is still on the stack. endModalRunsThen closes popups and rejects dialogs that
 * are modal or marked. It then runs its callback either at once or after no marked dialog is left,
 * checking again every 10 ms while its context object lives.
 */
#include "ui/toolkit/ModalRuns.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace keylume::ui {
namespace {

const char* const kInRun = "keylume_modal_run";

void cancelModalDialogs() {
    // A popup that refuses to close ends the loop, which would otherwise ask the same popup
    // forever.
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || !dialog->isVisible() ||
            !(dialog->isModal() || dialog->property(kInRun).toBool()))
            continue;
        // A message box is ended through its escape button, so its exec returns that button as
        // though the user had closed the box.
        if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->escapeButton())
            box->escapeButton()->click();
        else
            dialog->reject();
    }
}

// Looked at again after a pause rather than at once: a run that will not end costs a few
// wake-ups while the program ends, not a busy loop.
constexpr std::chrono::milliseconds kLookAgain{10};

void whenRunsReturned(QPointer<QObject> context, std::function<void()> then) {
    QTimer::singleShot(kLookAgain, context.data(), [context, then = std::move(then)]() mutable {
        if (!context)
            return;
        if (modalRunUnderWay()) {
            cancelModalDialogs(); // one opened meanwhile ends too
            whenRunsReturned(context, std::move(then));
            return;
        }
        then();
    });
}

} // namespace

int runModally(QDialog& dialog) {
    QPointer<QDialog> guard(&dialog);
    dialog.setProperty(kInRun, true);
    const int result = dialog.exec();
    // The dialog may be deleted while exec runs; the guard keeps the flag from being reset on a
    // destroyed object.
    if (guard)
        dialog.setProperty(kInRun, false);
    return result;
}

bool modalRunUnderWay() {
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<const QDialog*>(widget) && widget->property(kInRun).toBool())
            return true;
    return false;
}

void endModalRunsThen(QObject* context, std::function<void()> then) {
    const bool underWay = modalRunUnderWay();
    cancelModalDialogs();
    if (!underWay)
        return then();
    whenRunsReturned(context, std::move(then));
}

} // namespace keylume::ui
