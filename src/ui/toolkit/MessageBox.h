#pragma once
// The one way window code asks the user something: caption, text and buttons in, the chosen
// button out. The window gets an IMessageBox through its constructor, so tests answer with a
// scripted double instead of a modal run.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace keylume::ui {

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // `owner` may be null (a box without owner). Returns the button chosen; closing the box
    // counts as the escape button (Cancel when offered, else OK). `defaultButton` is the one
    // Enter presses (none: the box's own choice); a question whose OK loses something names
    // Cancel, so that a reflexive Enter keeps everything.
    virtual QMessageBox::StandardButton
    ask(QWidget* owner, const QString& caption, const QString& text,
        QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;
};

// The real one: a QMessageBox run modally, with the desktop theme's warning icon or none and
// no icons on its buttons.
class QtMessageBox : public IMessageBox {
public:
    QMessageBox::StandardButton
    ask(QWidget* owner, const QString& caption, const QString& text,
        QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) override;
};

} // namespace keylume::ui
