#include "ui/controls/SEditEx.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace keylume::ui {

SEditEx::SEditEx(QWidget* parent) : QLineEdit(parent) {}

bool SEditEx::event(QEvent* event) {
    // Qt hands a disabled widget's mouse events to its parent; catch the left button first.
    const bool button =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease;
    if (button && !isEnabled() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        setEnabled(true);
        event->accept();
        return true;
    }
    // Enter must not reach a dialog's default button either.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void SEditEx::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit keyEnter();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace keylume::ui
