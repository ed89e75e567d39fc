#pragma once
// Menus kept as XML in the package, turned into QMenus whose actions carry their command ids:
//
//   <menu>                                   classic menu (kind 0)
//     <item id="1" text="Check firmware"/>
//     <sep/>
//     <item id="6" text="Exit"/>
//     <item text="More"><item id="7" text="Inner"/></item>   a sub-menu
//   </menu>
//
// The extended form (kind 1) has the root "menuRoot" (or "menuItem") and "menuItem" items; a text
// may also be the element's own text. Texts are translated in the context "menu" and translated
// again by retranslateMenu after a language switch.

#include <QByteArray>
#include <QString>

#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace keylume::ui {

enum class MenuKind { Classic = 0, Extended = 1, None = 2 };

// The kind that a menu document's root element gives; nullopt when the text is not XML or nests
// its elements deeper than kDeepestDocument (XmlDepth.h).
std::optional<MenuKind> menuKindOf(const QByteArray& xml);

// The command id an action of a built menu carries, or -1 for an action without one.
int menuCommandId(const QAction* action);

// A new menu owned by `parent`; nullptr when the document is not a menu of kind 0 or 1.
QMenu* buildMenu(const QByteArray& xml, QWidget* parent);

// A command item added in code (one the package's menu does not always hold), inserted before
// `before` (nullptr: at the end): translated like the document's items, and again by
// retranslateMenu.
QAction* insertMenuItem(QMenu& menu, int id, const QString& sourceText, QAction* before = nullptr);

// Translates every action's text again from its source text.
void retranslateMenu(QMenu& menu);

} // namespace keylume::ui
