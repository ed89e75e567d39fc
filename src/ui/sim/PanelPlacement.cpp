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

PanelPlacement placePanel(const QRect& area, const QRect& window, const QSize& panel,
                          const QSize& panelMinimum, int gap) {
    const QSize w = window.size();
    const QSize least = panelMinimum.isValid() ? panelMinimum.boundedTo(panel) : panel;
    if (const int room = area.width() - w.width() - gap; least.width() <= room) {
        // Side by side, centred together, at the window's height where both fit.
        const QSize size(std::min(panel.width(), room),
                         std::max(least.height(), std::min(panel.height(), area.height())));
        const int left = area.left() + (room - size.width()) / 2;
        const int top =
            clampInto(window.top(), std::max(w.height(), size.height()), area.top(), area.height());
        return {{left, top}, {left + w.width() + gap, top}, size};
    }
    if (const int room = area.height() - w.height() - gap; least.height() <= room) {
        // The panel under the window, centred together, each kept on the screen.
        const QSize size(std::max(least.width(), std::min(panel.width(), area.width())),
                         std::min(panel.height(), room));
        const int top = area.top() + (room - size.height()) / 2;
        const int left = clampInto(window.left(), w.width(), area.left(), area.width());
        const int panelLeft = clampInto(left, size.width(), area.left(), area.width());
        return {{left, top}, {panelLeft, top + w.height() + gap}, size};
    }
    // Opposite corners: the window at the top left, the panel, as small as it goes, at the bottom
    // right. No other placement on the screen overlaps less, and the window's caption is the last
    // part covered.
    return {area.topLeft(),
            {std::max(area.left(), area.right() + 1 - least.width()),
             std::max(area.top(), area.bottom() + 1 - least.height())},
            least};
}

} // namespace keylume::ui
