/*
 * Holds the texts of the window's own menu items and places such an item in a package menu just
 * above Exit.
 */
#include "ui/main/WindowMenuItems.h"

#include "ui/toolkit/MenuResource.h"

#include <QCoreApplication>
#include <QMenu>

namespace keylume::ui {

// QT_TRANSLATE_NOOP only marks these for translation under the context "menu"; the pointers hold
// the source text.
const char* const kSimulatedKeyboardItem = QT_TRANSLATE_NOOP("menu", "Show simulated keyboard");
const char* const kAutostartItem = QT_TRANSLATE_NOOP("menu", "Start with the desktop");

QAction* offerMenuItem(QMenu* menu, quint32 command, const char* text) {
    if (!menu)
        return nullptr;
    const QList<QAction*> actions = menu->actions();
    QAction* before = nullptr;
    // When a separator sits right before Exit, the item goes above the separator.
    for (qsizetype i = 0; i < actions.size() && !before; ++i)
        if (menuCommandId(actions[i]) == int(kMenuExit))
            before = i > 0 && actions[i - 1]->isSeparator() ? actions[i - 1] : actions[i];
    return insertMenuItem(*menu, int(command), QString::fromUtf8(text), before);
}

} // namespace keylume::ui
