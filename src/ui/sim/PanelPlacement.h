#pragma once
// Where the main window and the simulated keyboard's panel go on a screen: side by side when
// they fit, the panel narrowed down to its minimum if need be; else one above the other, the
// panel made lower likewise; else in opposite corners, where they overlap least.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace keylume::ui {

struct PanelPlacement {
    QPoint window;   // the main window's new top left
    QPoint panel;    // the panel's top left
    QSize panelSize; // the panel's size there
};

// area: the screen's available geometry; window: the main window's frame as it is now; panel:
// the panel's size, and the least it can take (invalid: it cannot shrink).
PanelPlacement placePanel(const QRect& area, const QRect& window, const QSize& panel,
                          const QSize& panelMinimum = {}, int gap = 12);

} // namespace keylume::ui
