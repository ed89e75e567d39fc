/*
 * Shows the library's groups as an editable name list and wraps each library add, remove, append
 * and rename in the model notifications that views need. Rows are library indices, read fresh on
 * every call. Row clicks become listener calls carrying the row and the group name, made only when
 * the row yields a group.
 */
#include "ui/macro/MacroGroupAdapter.h"

#include "binding/MacroLibrary.h"
#include "ui/macro/IOnMacroGroupClickedListener.h"

namespace keylume::ui {

MacroGroupAdapter::MacroGroupAdapter(MacroLibrary& library, QObject* parent)
    : QAbstractListModel(parent), library_(library) {}

int MacroGroupAdapter::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : library_.groupCount();
}

QVariant MacroGroupAdapter::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // AccessibleTextRole returns the name as well, so assistive tools read the same text that is
    // shown.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::AccessibleTextRole)
        return {};
    // checkIndex has bounded the row by groupCount, so this index into groups() is in range.
    return QString::fromStdString(library_.groups()[size_t(index.row())].name);
}

bool MacroGroupAdapter::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // renameGroup saves macro.xml; an unchanged name is no change.
    if (library_.renameGroup(index.row(), value.toString().toStdString()))
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, Qt::AccessibleTextRole});
    // Returns true even when renameGroup reports no change, so the delegate keeps the typed text
    // instead of resetting it.
    return true;
}

Qt::ItemFlags MacroGroupAdapter::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

void MacroGroupAdapter::rowClicked(int row) {
    // The -1 row of an invalid index stops here before any library lookup; the listener is only
    // called when a group comes back.
    const MacroGroup* group = row >= 0 ? library_.group(row) : nullptr;
    if (group && listener_)
        listener_->OnMacroGroupClicked(row, QString::fromStdString(group->name));
}

int MacroGroupAdapter::addGroup(const QString& word) {
    // Read before addGroup, so it is the index the appended group takes.
    const int row = library_.groupCount();
    beginInsertRows({}, row, row);
    library_.addGroup(word.toStdString());
    endInsertRows();
    return row;
}

bool MacroGroupAdapter::removeGroup(int row) {
    if (row < 0 || row >= library_.groupCount())
        return false;
    beginRemoveRows({}, row, row);
    library_.removeGroup(row);
    endRemoveRows();
    return true;
}

int MacroGroupAdapter::appendGroups(std::vector<MacroGroup> groups) {
    const int first = library_.groupCount();
    // No groups means no insert and no notification; the returned row is still where they would
    // have gone.
    if (groups.empty())
        return first;
    // Covers every new group: three groups appended to a library of five are announced as rows 5
    // to 7.
    beginInsertRows({}, first, first + int(groups.size()) - 1);
    library_.appendGroups(std::move(groups));
    endInsertRows();
    return first;
}

} // namespace keylume::ui
