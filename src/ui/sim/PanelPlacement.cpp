#include "ui/sim/PanelPlacement.h"

#include <algorithm>

namespace keylume::ui {
namespace {

// The start of a run of `length` inside [from, from + room), as near `wanted` as it fits; at
// `from` when it does not fit at all.
int clampInto(int wanted, int length, int from, int room) {
    return std::max(from, std::min(wanted, from + room - length));
}

} // namespace

PanelPlacement placePanel(const QRect& area, const QRect& window, const QSize& panel, int gap) {
    const QSize w = window.size();
    if (w.width() + gap + panel.width() <= area.width()) {
        // Side by side, centred together, at the window's height where both fit.
        const int left = area.left() + (area.width() - (w.width() + gap + panel.width())) / 2;
        const int top = clampInto(window.top(), std::max(w.height(), panel.height()), area.top(),
                                  area.height());
        return {{left, top}, {left + w.width() + gap, top}};
    }
    if (w.height() + gap + panel.height() <= area.height()) {
        // The panel under the window, centred together, each kept on the screen.
        const int top = area.top() + (area.height() - (w.height() + gap + panel.height())) / 2;
        const int left = clampInto(window.left(), w.width(), area.left(), area.width());
        const int panelLeft = clampInto(left, panel.width(), area.left(), area.width());
        return {{left, top}, {panelLeft, top + w.height() + gap}};
    }
    // Opposite corners: the window at the top left, the panel at the bottom right. No other
    // placement on the screen overlaps less, and the window's caption is the last part covered.
    return {area.topLeft(),
            {std::max(area.left(), area.right() + 1 - panel.width()),
             std::max(area.top(), area.bottom() + 1 - panel.height())}};
}

} // namespace keylume::ui
