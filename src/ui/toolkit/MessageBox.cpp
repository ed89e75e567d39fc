#include "ui/toolkit/MessageBox.h"

namespace keylume::ui {

QMessageBox::StandardButton QtMessageBox::ask(QWidget* owner, const QString& caption,
                                              const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
    QMessageBox box(QMessageBox::Warning, caption, text, buttons, owner);
    box.setObjectName("msgbox");
    box.setEscapeButton(buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                                                              : QMessageBox::Ok);
    if (defaultButton != QMessageBox::NoButton && buttons.testFlag(defaultButton))
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace keylume::ui
