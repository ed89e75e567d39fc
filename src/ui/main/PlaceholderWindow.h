#pragma once
// Stands in for the main window until it exists: a plain window whose title is the program's
// name, so that the message loop, "-hid" and the single instance can be tried.

#include <QWidget>

namespace keylume::ui {

class PlaceholderWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderWindow(QWidget* parent = nullptr);

public slots:
    // Restore when minimised, show when hidden, bring to the front.
    void bringForward();
};

} // namespace keylume::ui
