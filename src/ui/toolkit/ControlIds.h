#pragma once
// The control name table as the UI layer holds it: the composition root hands it over at start-up
// (from app/ControlNames), and the layout loader gives every control whose name is in it that id
// as the dynamic property "controlId".

#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace keylume::ui {

inline constexpr const char* kControlIdProperty = "controlId";

class ControlIds {
public:
    ControlIds() = default;
    explicit ControlIds(const std::vector<std::pair<QString, quint32>>& table);

    std::optional<quint32> id(const QString& name) const;

private:
    QHash<QString, quint32> ids_;
};

// The id a control carries, or nullopt.
std::optional<quint32> controlIdOf(const QObject& control);

} // namespace keylume::ui
