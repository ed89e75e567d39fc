#pragma once
// Makes the keys of a CoordButtonImage readable and pressable for assistive tools: each key is a
// checkable button child named after the key (and its text, when the owner set one).

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace keylume::ui {

class CoordButtonImage;

// Installs the factory that gives every CoordButtonImage its accessible interface. Idempotent.
void installCoordButtonAccessibility();

// The accessible name of a key: its name, followed by the owner's text unless that already starts
// with the name ("Caps Lock: Left Control").
QString keyAccessibleName(const QString& name, const QString& text);

class CoordButtonImageAccessible : public QAccessibleWidget {
public:
    explicit CoordButtonImageAccessible(CoordButtonImage* picture);
    ~CoordButtonImageAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    CoordButtonImage* picture() const;
    mutable QHash<int, QAccessible::Id> children_;
};

class CoordButtonKeyAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CoordButtonKeyAccessible(CoordButtonImage* picture, int index);

    int index() const { return index_; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<CoordButtonImage> picture_;
    int index_;
};

} // namespace keylume::ui
