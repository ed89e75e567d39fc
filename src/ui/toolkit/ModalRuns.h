#pragma once
// The modal runs of the program (the binding dialog, message boxes, name questions) go through
// runModally, so that the end of the program can find them. Each runs inside the handler of the
// window that opened it: that window may go only once they have returned, since deleting it from
// inside one deletes a dialog whose stack frame is still running.

#include <QObject>

#include <functional>

class QDialog;

namespace keylume::ui {

// QDialog::exec, marked as a run under way until it returns.
int runModally(QDialog& dialog);

// Whether a dialog is inside runModally now.
bool modalRunUnderWay();

// Ends every open modal dialog as its Cancel would (a message box by its escape button) and
// closes open menus, then calls `then` once no run is left on the stack: at once when none was
// under way, else from the event loop that the runs return to. Nothing when `context` goes
// first.
void endModalRunsThen(QObject* context, std::function<void()> then);

} // namespace keylume::ui
