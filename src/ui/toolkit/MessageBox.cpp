#include "ui/toolkit/MessageBox.h"

#include "ui/toolkit/ModalRuns.h"

#include <QAbstractButton>
#include <QIcon>

namespace keylume::ui {

QMessageBox::StandardButton QtMessageBox::ask(QWidget* owner, const QString& caption,
                                              const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
    // The style's own icons (a bright triangle, arrows on the buttons) clash with the dark
    // theme: the desktop's icon theme gives the warning sign when it has one, else there is none.
    QMessageBox box(QMessageBox::NoIcon, caption, text, buttons, owner);
    box.setObjectName("msgbox");
    if (const QIcon warning = QIcon::fromTheme(QStringLiteral("dialog-warning")); !warning.isNull())
        box.setIconPixmap(warning.pixmap(QSize(32, 32), box.devicePixelRatioF()));
    for (QAbstractButton* button : box.buttons())
        button->setIcon(QIcon());
    box.setEscapeButton(buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                                                              : QMessageBox::Ok);
    if (defaultButton != QMessageBox::NoButton && buttons.testFlag(defaultButton))
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(runModally(box));
}

} // namespace keylume::ui
