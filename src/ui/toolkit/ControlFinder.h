#pragma once
// Finds the controls of a loaded layout by name or by id, checking their kind. A control that is
// missing or of another kind is logged once (per finder and name or id) and comes back as
// nullptr, so the caller skips the work that needed it.
//
//   ControlFinder find(*root);
//   if (auto* record = find.control<QCheckBox>("chk_macro_record")) ...
//
// Kinds are C++ classes: an SCheckBoxEx is found as a QCheckBox, an STabCtrl2 as a QTabWidget.

#include "ui/toolkit/ControlIds.h"

#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QWidget>

namespace keylume::ui {

Q_DECLARE_LOGGING_CATEGORY(lcControls)

class ControlFinder {
public:
    explicit ControlFinder(QWidget& root) : root_(root) {}

    template <class T> T* control(const QString& name) {
        QWidget* w = root_.objectName() == name ? &root_ : root_.findChild<QWidget*>(name);
        return checked<T>(w, name);
    }

    template <class T> T* control(quint32 id) {
        return checked<T>(byId(id), QStringLiteral("#%1").arg(id));
    }

    // How many misses were logged so far.
    int misses() const { return static_cast<int>(logged_.size()); }

private:
    template <class T> T* checked(QWidget* w, const QString& what) {
        T* hit = qobject_cast<T*>(w);
        if (!hit)
            miss(what, w, T::staticMetaObject.className());
        return hit;
    }
    QWidget* byId(quint32 id) const;
    void miss(const QString& what, QWidget* found, const char* kind);

    QWidget& root_;
    QSet<QString> logged_;
};

} // namespace keylume::ui
