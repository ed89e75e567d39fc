#pragma once
// Finds the controls of a loaded layout once, by name and kind, and remembers which were missing
// so the window can say exactly what the resource package lacks.

#include <QObject>
#include <QString>
#include <QStringList>

namespace keylume::ui {

class FormLookup {
public:
    explicit FormLookup(QObject* root) : root_(root) {}

    // The child named name of kind T; null (and remembered as missing) when there is none or it
    // has another kind.
    template <class T> T* find(const QString& name) {
        T* found = root_ ? root_->findChild<T*>(name) : nullptr;
        if (!found)
            missing_ << name;
        return found;
    }

    bool complete() const { return missing_.isEmpty(); }
    const QStringList& missing() const { return missing_; }

private:
    QObject* root_;
    QStringList missing_;
};

} // namespace keylume::ui
