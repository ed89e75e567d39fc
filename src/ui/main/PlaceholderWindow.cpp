/*
 * Shows a plain window named "main_window" holding one centred title label at 640 by 360 pixels,
 * and on request brings it to the front, restoring or showing it first when needed.
 */
#include "ui/main/PlaceholderWindow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace keylume::ui {

PlaceholderWindow::PlaceholderWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("main_window");
    setWindowTitle(tr("Keylume"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Keylume"), this);
    label->setObjectName("title");
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    resize(640, 360);
}

void PlaceholderWindow::bringForward() {
    if (isMinimized())
        showNormal();
    if (!isVisible())
        show();
    raise();
    activateWindow();
}

} // namespace keylume::ui
