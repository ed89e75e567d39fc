#pragma once
// The group list of the binding dialog: one row per macro group of the library, one column, the
// group's name, edited in place. A rename is stored (and macro.xml saved) on every change of the
// name; the delegate commits each keystroke. Adding and removing groups goes through the adapter
// so the views keep their selection in step with the rows.
//
// A row click (rowClicked, called by the dialog for the list's clicks and current-row changes)
// reaches the click listener with the row and the group's name.

#include <QAbstractListModel>

#include <vector>

namespace keylume {
class MacroLibrary;
struct MacroGroup;
} // namespace keylume

namespace keylume::ui {

class IOnMacroGroupClickedListener;

class MacroGroupAdapter : public QAbstractListModel {
    Q_OBJECT
public:
    explicit MacroGroupAdapter(MacroLibrary& library, QObject* parent = nullptr);

    void setClickListener(IOnMacroGroupClickedListener* listener) { listener_ = listener; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row was clicked: the listener hears of it when the row names a group.
    void rowClicked(int row);

    // The library's addGroup (a free "<word> %d" name, saved); returns the new row.
    int addGroup(const QString& word = QStringLiteral("Group"));
    // The library's removeGroup (saved); false for a row that names no group.
    bool removeGroup(int row);
    // Appends the groups as they are and saves once; returns the first new row.
    int appendGroups(std::vector<MacroGroup> groups);

private:
    MacroLibrary& library_;
    IOnMacroGroupClickedListener* listener_ = nullptr;
};

} // namespace keylume::ui
