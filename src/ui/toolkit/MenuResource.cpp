/*
 * Builds QMenus from menu XML with pugixml. menuKindOf checks the nesting depth and the root
 * element, then buildMenu parses the document again and fill walks it, turning item elements into
 * actions or submenus and separator elements into separators. Each action keeps its untranslated
 * text in a dynamic property, which insertMenuItem also sets and retranslateMenu reads to
 * translate it again. Leaf actions keep the id attribute as their data, which menuCommandId reads.
 */
#include "ui/toolkit/MenuResource.h"

#include "ui/toolkit/ControlFinder.h"
#include "ui/toolkit/XmlDepth.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace keylume::ui {
namespace {

// This is the property under which each action holds its source text; retranslateMenu leaves alone
// any action that lacks it.
constexpr const char* kSourceText = "keylumeSourceText";
constexpr const char* kContext = "menu";

bool isItem(const pugi::xml_node& n) {
    return std::strcmp(n.name(), "item") == 0 || std::strcmp(n.name(), "menuItem") == 0;
}

bool isSeparator(const pugi::xml_node& n) {
    return std::strcmp(n.name(), "sep") == 0 || std::strcmp(n.name(), "separator") == 0;
}

QString sourceText(const pugi::xml_node& item) {
    if (auto a = item.attribute("text"))
        return QString::fromUtf8(a.as_string());
    // Without a text attribute the element's own text is used, trimmed: <menuItem> Exit
    // </menuItem> gives "Exit".
    return QString::fromUtf8(item.text().as_string()).trimmed();
}

QString translated(const QString& source) {
    return QCoreApplication::translate(kContext, source.toUtf8().constData());
}

void fill(QMenu& menu, const pugi::xml_node& node) {
    for (auto child : node.children()) {
        if (isSeparator(child)) {
            menu.addSeparator();
            continue;
        }
        if (!isItem(child))
            continue;
        const QString source = sourceText(child);
        // An item with at least one item child becomes a submenu, and its id is ignored; only a
        // leaf carries a command id.
        const bool hasItems = std::any_of(child.children().begin(), child.children().end(),
                                          [](const pugi::xml_node& n) { return isItem(n); });
        QAction* action = nullptr;
        if (hasItems) {
            QMenu* sub = menu.addMenu(translated(source));
            fill(*sub, child);
            action = sub->menuAction();
        } else {
            action = menu.addAction(translated(source));
            // A leaf without an id attribute stores -1, the same value menuCommandId returns for
            // an action without an id.
            action->setData(child.attribute("id").as_int(-1));
        }
        action->setProperty(kSourceText, source);
        // The disable attribute is read as a boolean, so "true" or "1" greys the item out, and an
        // absent attribute leaves it enabled.
        action->setEnabled(!child.attribute("disable").as_bool(false));
    }
}

} // namespace

std::optional<MenuKind> menuKindOf(const QByteArray& xml) {
    // The menu is built recursively, one submenu per level.
    if (nestedDeeperThan(xml)) {
        qCWarning(lcControls).noquote()
            << "menu refused: it nests its items more than" << kDeepestDocument << "levels deep";
        return std::nullopt;
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size())))
        return std::nullopt;
    const char* root = doc.document_element().name();
    if (std::strcmp(root, "menu") == 0)
        return MenuKind::Classic;
    if (std::strcmp(root, "menuRoot") == 0 || std::strcmp(root, "menuItem") == 0)
        return MenuKind::Extended;
    return MenuKind::None;
}

int menuCommandId(const QAction* action) {
    bool ok = false;
    int id = action ? action->data().toInt(&ok) : -1;
    return ok ? id : -1;
}

QMenu* buildMenu(const QByteArray& xml, QWidget* parent) {
    auto kind = menuKindOf(xml);
    if (!kind || *kind == MenuKind::None)
        return nullptr;
    pugi::xml_document doc;
    // This second parse is not checked, because menuKindOf has just parsed the same bytes
    // successfully.
    doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
    auto* menu = new QMenu(parent);
    fill(*menu, doc.document_element());
    return menu;
}

QAction* insertMenuItem(QMenu& menu, int id, const QString& sourceText, QAction* before) {
    auto* action = new QAction(translated(sourceText), &menu);
    action->setData(id);
    action->setProperty(kSourceText, sourceText);
    menu.insertAction(before, action);
    return action;
}

void retranslateMenu(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        const QVariant source = action->property(kSourceText);
        if (source.isValid())
            action->setText(translated(source.toString()));
        if (QMenu* sub = action->menu())
            retranslateMenu(*sub);
    }
}

} // namespace keylume::ui
