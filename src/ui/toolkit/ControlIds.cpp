/*
 * Keeps the name-to-id table for lookups and reads back the id a control carries as a dynamic
 * property.
 */
#include "ui/toolkit/ControlIds.h"

#include <QObject>
#include <QVariant>

namespace keylume::ui {

ControlIds::ControlIds(const std::vector<std::pair<QString, quint32>>& table) {
    // QHash::insert overwrites, so for a name listed twice the later pair's id wins.
    for (const auto& [name, id] : table)
        ids_.insert(name, id);
}

std::optional<quint32> ControlIds::id(const QString& name) const {
    auto it = ids_.constFind(name);
    if (it == ids_.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<quint32> controlIdOf(const QObject& control) {
    bool ok = false;
    const quint32 id = control.property(kControlIdProperty).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

} // namespace keylume::ui
