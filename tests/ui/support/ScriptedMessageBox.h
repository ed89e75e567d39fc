#pragma once
// A message box that tests answer: it records every question and gives the scripted answers in
// order (then `fallback`), without a modal run.

#include "ui/toolkit/MessageBox.h"

#include <QList>

namespace keylume::ui::test {

class ScriptedMessageBox : public IMessageBox {
public:
    struct Question {
        QWidget* owner;
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };

    QList<QMessageBox::StandardButton> answers;
    QMessageBox::StandardButton fallback = QMessageBox::Ok;
    QList<Question> asked;

    QMessageBox::StandardButton
    ask(QWidget* owner, const QString& caption, const QString& text,
        QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) override {
        asked.append({owner, caption, text, buttons, defaultButton});
        return answers.isEmpty() ? fallback : answers.takeFirst();
    }
};

} // namespace keylume::ui::test
