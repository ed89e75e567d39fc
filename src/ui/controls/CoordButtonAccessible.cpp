/*
 * Gives each CoordButtonImage an accessible grouping whose children are its keys, one button
 * interface per key. The factory is installed once. The control's interface creates key interfaces
 * lazily by index, registers them with the accessibility cache, and keeps their ids so it can
 * return the same one later and delete them all when it ends. A key interface reads everything
 * live from the control through a guarded pointer and its index, and it presses through the
 * control's clickKey.
 */
#include "ui/controls/CoordButtonAccessible.h"

#include "ui/controls/CoordButtonImage.h"

#include <QWidget>
#include <QWindow>

namespace keylume::ui {
namespace {

// Only CoordButtonImage objects get this interface; for any other object it returns null.
QAccessibleInterface* makeInterface(const QString&, QObject* object) {
    if (auto* picture = qobject_cast<CoordButtonImage*>(object))
        return new CoordButtonImageAccessible(picture);
    return nullptr;
}

} // namespace

// The function-local static runs its initialiser once, so the factory is installed a single time
// however many controls call this.
void installCoordButtonAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    (void)installed;
}

// For name "Esc" and text "Esc (off)" the text alone is returned, because it already starts with
// the name.
QString keyAccessibleName(const QString& name, const QString& text) {
    if (text.isEmpty())
        return name;
    if (name.isEmpty() || text.startsWith(name))
        return text;
    return name + QStringLiteral(": ") + text;
}

CoordButtonImageAccessible::CoordButtonImageAccessible(CoordButtonImage* picture)
    : QAccessibleWidget(picture, QAccessible::Grouping) {}

CoordButtonImageAccessible::~CoordButtonImageAccessible() {
    // Key interfaces have no object of their own, so the cache does not end them with the control.
    for (QAccessible::Id id : std::as_const(children_))
        QAccessible::deleteAccessibleInterface(id);
}

CoordButtonImage* CoordButtonImageAccessible::picture() const {
    return static_cast<CoordButtonImage*>(widget());
}

int CoordButtonImageAccessible::childCount() const {
    return static_cast<int>(picture()->keys().size());
}

// A key's interface is made on first request and cached by index, so repeated queries return the
// same registered interface.
QAccessibleInterface* CoordButtonImageAccessible::child(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    if (auto it = children_.constFind(index); it != children_.constEnd())
        return QAccessible::accessibleInterface(*it);
    auto* key = new CoordButtonKeyAccessible(picture(), index);
    children_.insert(index, QAccessible::registerAccessibleInterface(key));
    return key;
}

int CoordButtonImageAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (auto it = children_.constBegin(); it != children_.constEnd(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key() < childCount() ? it.key() : -1;
    }
    return -1;
}

QAccessibleInterface* CoordButtonImageAccessible::childAt(int x, int y) const {
    // x and y arrive in screen coordinates; they are mapped into the control, then through keyAt
    // to a key index.
    const int index = picture()->keyAt(QPointF(picture()->mapFromGlobal(QPoint(x, y))));
    return index >= 0 ? child(index) : nullptr;
}

QAccessibleInterface* CoordButtonImageAccessible::focusChild() const {
    // With focus but no focused key, child(-1) fails its range check and gives null.
    return picture()->hasFocus() ? child(picture()->focusedKey()) : nullptr;
}

CoordButtonKeyAccessible::CoordButtonKeyAccessible(CoordButtonImage* picture, int index)
    : picture_(picture), index_(index) {}

bool CoordButtonKeyAccessible::isValid() const {
    // The QPointer goes null when the control is destroyed, and a shrunk key list leaves the index
    // out of range; either makes the interface invalid.
    return picture_ && index_ < static_cast<int>(picture_->keys().size());
}

QWindow* CoordButtonKeyAccessible::window() const {
    return picture_ ? picture_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* CoordButtonKeyAccessible::parent() const {
    return picture_ ? QAccessible::queryAccessibleInterface(picture_.data()) : nullptr;
}

QString CoordButtonKeyAccessible::text(QAccessible::Text t) const {
    if (!isValid())
        return {};
    const CoordButton& key = picture_->keys()[index_];
    switch (t) {
    case QAccessible::Name:
        return keyAccessibleName(key.name, key.text);
    case QAccessible::Description:
        return key.text;
    default:
        return {};
    }
}

QRect CoordButtonKeyAccessible::rect() const {
    if (!isValid())
        return {};
    // The key rectangle in control coordinates; only its corner is moved to screen coordinates,
    // since the size is unchanged.
    const QRect r = picture_->keyRect(index_).toAlignedRect();
    return QRect(picture_->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::State CoordButtonKeyAccessible::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    const CoordButton& key = picture_->keys()[index_];
    s.checkable = true;
    s.checked = key.checked;
    s.hotTracked = key.hover;
    s.pressed = key.pressed;
    s.invisible = !picture_->isVisible();
    s.disabled = !picture_->isEnabled();
    s.focusable = true;
    s.focused = picture_->hasFocus() && picture_->focusedKey() == index_;
    return s;
}

void* CoordButtonKeyAccessible::interface_cast(QAccessible::InterfaceType type) {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
}

QStringList CoordButtonKeyAccessible::actionNames() const {
    return {pressAction()};
}

void CoordButtonKeyAccessible::doAction(const QString& actionName) {
    // This is the same path as Space or Enter on the focused key, and it is ignored while the
    // control is disabled.
    if (actionName == pressAction() && isValid() && picture_->isEnabled())
        picture_->clickKey(index_);
}

} // namespace keylume::ui
