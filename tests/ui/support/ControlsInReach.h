#pragma once
// Whether a window's controls are within a user's reach at its current size: each shown control
// lies inside the window, or inside a scroll area that brings it into view.

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

namespace keylume::ui::test {

// The names of the shown controls (buttons, lists, sliders, edits) of `window` that a user cannot
// reach: outside the window and in no scroll area, or not brought fully into view by theirs.
inline QStringList controlsOutOfReach(QWidget& window) {
    QCoreApplication::processEvents(); // layouts settle at the new size
    QStringList out;
    const auto inside = [](const QWidget& w, const QWidget& area) {
        return area.rect().contains(QRect(w.mapTo(&area, QPoint(0, 0)), w.size()));
    };
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QAbstractSlider*>(w) || qobject_cast<QLineEdit*>(w);
        if (!control || !w->isVisibleTo(&window) || w->objectName().isEmpty() ||
            w->objectName().startsWith("qt_"))
            continue;
        QScrollArea* scroll = nullptr;
        for (QWidget* up = w->parentWidget(); up && up != &window; up = up->parentWidget())
            if (auto* s = qobject_cast<QScrollArea*>(up); s && s->widget() && s->widget() != w)
                scroll = s;
        if (scroll) {
            scroll->ensureWidgetVisible(w, 0, 0);
            if (!inside(*w, *scroll->viewport()) || !inside(*scroll->viewport(), window))
                out << w->objectName();
        } else if (!inside(*w, window)) {
            out << w->objectName();
        }
    }
    return out;
}

} // namespace keylume::ui::test
