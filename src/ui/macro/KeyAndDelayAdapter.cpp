/*
 * Presents one library group's steps as a flat four-column table, and wraps every step change in
 * begin/end notifications so attached views follow it. group() looks groupIndex_ up in the library
 * on each call, so no method holds a group pointer across calls. Changes reach the library in
 * memory only. The delay cell is the one editable cell, and its text is parsed by leadingNumber.
 * Sort marks live in marks_ and only change what headerData reports; rows are never reordered by
 * them.
 */
#include "ui/macro/KeyAndDelayAdapter.h"

#include "binding/MacroLibrary.h"
#include "ui/macro/MacroNumbers.h"

namespace keylume::ui {

KeyAndDelayAdapter::KeyAndDelayAdapter(MacroLibrary& library, QObject* parent)
    : QAbstractTableModel(parent), library_(library) {}

void KeyAndDelayAdapter::setGroup(int index) {
    beginResetModel();
    // An out-of-range index becomes -1, so group() never looks up a missing group; the reset makes
    // views drop all rows and fetch them again.
    groupIndex_ = index >= 0 && index < library_.groupCount() ? index : -1;
    endResetModel();
}

MacroGroup* KeyAndDelayAdapter::group() const {
    return groupIndex_ >= 0 ? library_.group(groupIndex_) : nullptr;
}

int KeyAndDelayAdapter::rowCount(const QModelIndex& parent) const {
    const MacroGroup* g = group();
    // No group shown gives zero rows, and that is what lets data() dereference group() once
    // checkIndex has passed.
    return parent.isValid() || !g ? 0 : g->stepCount();
}

int KeyAndDelayAdapter::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant KeyAndDelayAdapter::data(const QModelIndex& index, int role) const {
    // checkIndex bounds the row by rowCount, which is zero without a group, so the dereference
    // below is only reached with a group shown.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MacroStep& step = group()->steps[size_t(index.row())];
    // Alignment is handled before the role filter, because it is neither a display nor an edit
    // role.
    if (role == Qt::TextAlignmentRole && index.column() == kDelayColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case 0:
        // Lower-case hex without a prefix: code 30 shows as "1e".
        return QString::number(step.code, 16);
    case 1:
        return QString::fromStdString(step.name);
    case 2:
        // Only state 1 counts as a press; 0 and every other value read "key up".
        return step.state == 1 ? tr("key down") : tr("key up");
    case kDelayColumn:
        return QString::number(step.delay);
    }
    return {};
}

QVariant KeyAndDelayAdapter::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside the four columns get the base class's answer.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        switch (section) {
        case 0:
            return tr("Code");
        case 1:
            return tr("Key");
        case 2:
            return tr("Action");
        default:
            return tr("Delay (ms)");
        }
    }
    // Only the marked column answers InitialSortOrderRole; unmarked columns return an empty
    // variant.
    if (role == Qt::InitialSortOrderRole && marks_[size_t(section)] != SortMark::None)
        return marks_[size_t(section)] == SortMark::Ascending ? Qt::AscendingOrder
                                                              : Qt::DescendingOrder;
    return {};
}

bool KeyAndDelayAdapter::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the delay column is writable; the other columns are refused even for EditRole.
    if (role != Qt::EditRole || index.column() != kDelayColumn ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // "25x" stores 25, while "x25" or "-5" has no number and returns false, which makes the
    // delegate put the model's text back.
    std::optional<uint32_t> delay = leadingNumber(value.toString());
    if (!delay)
        return false;
    // The delay is always accepted once parsed; setStepDelay only notifies when the value differs,
    // so retyping the same number changes nothing.
    setStepDelay(index.row(), *delay);
    return true;
}

Qt::ItemFlags KeyAndDelayAdapter::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == kDelayColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

bool KeyAndDelayAdapter::moveStepUp(int row) {
    MacroGroup* g = group();
    // Row 0 has nothing above it, so it is refused along with rows past the end.
    if (!g || row <= 0 || row >= g->stepCount())
        return false;
    // The destination is counted in pre-move numbering: row 2 moves before row 1 and lands at
    // index 1.
    beginMoveRows({}, row, row, {}, row - 1);
    g->moveStepUp(row);
    endMoveRows();
    return true;
}

bool KeyAndDelayAdapter::moveStepDown(int row) {
    MacroGroup* g = group();
    // Excludes the last row, which has no row below it.
    if (!g || row < 0 || row + 1 >= g->stepCount())
        return false;
    // Moving row down one place is moving the row below it up one place.
    beginMoveRows({}, row + 1, row + 1, {}, row);
    g->moveStepDown(row);
    endMoveRows();
    return true;
}

bool KeyAndDelayAdapter::removeStep(int row) {
    MacroGroup* g = group();
    if (!g || row < 0 || row >= g->stepCount())
        return false;
    beginRemoveRows({}, row, row);
    g->removeStep(row);
    endRemoveRows();
    return true;
}

bool KeyAndDelayAdapter::clearSteps() {
    MacroGroup* g = group();
    if (!g)
        return false;
    // An empty group counts as cleared and returns true without notifying, because a removal range
    // ending at -1 is not a valid range.
    if (g->stepCount() == 0)
        return true;
    beginRemoveRows({}, 0, g->stepCount() - 1);
    g->clearSteps();
    endRemoveRows();
    return true;
}

bool KeyAndDelayAdapter::addStep(uint32_t code, uint32_t state, uint32_t delay,
                                 const std::string& name) {
    MacroGroup* g = group();
    // Code 0 is refused, so no step with code 0 enters through the adapter.
    if (!g || code == 0)
        return false;
    // The row is read before addStep, so the insert notification names the index the new last step
    // takes.
    const int row = g->stepCount();
    beginInsertRows({}, row, row);
    g->addStep(code, state, delay, name);
    endInsertRows();
    return true;
}

bool KeyAndDelayAdapter::setStepDelay(int row, uint32_t delay) {
    MacroGroup* g = group();
    // Without a group, or when step(row) gives null, nothing changes and false comes back.
    MacroStep* step = g ? g->step(row) : nullptr;
    if (!step)
        return false;
    if (step->delay != delay) {
        step->delay = delay;
        const QModelIndex cell = index(row, kDelayColumn);
        // Only the delay cell is reported, for the two roles data() derives from step->delay.
        emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    }
    return true;
}

void KeyAndDelayAdapter::headerClicked(int column) {
    if (column < 0 || column >= kColumns)
        return;
    // An unmarked or descending column becomes ascending, and an ascending one becomes descending.
    // Clicking a new column therefore always starts at ascending.
    const SortMark next =
        marks_[size_t(column)] == SortMark::Ascending ? SortMark::Descending : SortMark::Ascending;
    marks_.fill(SortMark::None);
    marks_[size_t(column)] = next;
    // Every section is announced, because clearing the other marks may have changed any of them.
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

KeyAndDelayAdapter::SortMark KeyAndDelayAdapter::sortMark(int column) const {
    // Out-of-range columns read as unmarked.
    return column >= 0 && column < kColumns ? marks_[size_t(column)] : SortMark::None;
}

} // namespace keylume::ui
