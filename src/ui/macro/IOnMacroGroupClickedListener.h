#pragma once
// Told by the group list when the user picks a group row.

#include <QString>

#include <cstdint>

namespace keylume::ui {

class IOnMacroGroupClickedListener {
public:
    virtual ~IOnMacroGroupClickedListener() = default;
    // row names an existing group; name is its name.
    virtual void OnMacroGroupClicked(int32_t row, const QString& name) = 0;
};

} // namespace keylume::ui
