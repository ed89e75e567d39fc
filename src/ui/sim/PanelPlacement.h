#pragma once
// Where the main window and the simulated keyboard's panel go on a screen: side by side when
// they fit, else one above the other, else in opposite corners, where they overlap least.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace keylume::ui {

struct PanelPlacement {
    QPoint window; // the main window's new top left
    QPoint panel;  // the panel's top left
};

// area: the screen's available geometry; window: the main window's frame as it is now.
PanelPlacement placePanel(const QRect& area, const QRect& window, const QSize& panel, int gap = 12);

} // namespace keylume::ui
