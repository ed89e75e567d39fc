/*
 * Looks controls up by the id property the layout loader gave them, checking the root first and
 * then every descendant, and logs a failed lookup only the first time its name or id misses.
 */
#include "ui/toolkit/ControlFinder.h"

namespace keylume::ui {

Q_LOGGING_CATEGORY(lcControls, "keylume.ui.controls")

QWidget* ControlFinder::byId(quint32 id) const {
    if (controlIdOf(root_) == id)
        return &root_;
    const auto children = root_.findChildren<QWidget*>();
    for (QWidget* w : children)
        if (controlIdOf(*w) == id)
            return w;
    return nullptr;
}

void ControlFinder::miss(const QString& what, QWidget* found, const char* kind) {
    // The set is keyed by the text shown, so a name and "#7" are counted apart, and a repeated
    // miss returns without logging.
    if (logged_.contains(what))
        return;
    logged_.insert(what);
    if (!found)
        qCWarning(lcControls).noquote()
            << "control" << what << "not found in" << root_.objectName();
    else
        qCWarning(lcControls).noquote()
            << "control" << what << "is a" << found->metaObject()->className() << ", not a" << kind;
}

} // namespace keylume::ui
