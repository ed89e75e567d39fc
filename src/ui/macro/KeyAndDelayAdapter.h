#pragma once
// The step table of the binding dialog: the steps of one macro group of the library, four
// columns ("col1" to "col4"): the key code in lower-case hexadecimal without prefix, the key's
// name, "key down" for a press and "key up" for any other state, and the delay in milliseconds,
// the only cell edited in place.
//
// The adapter keeps the group's index, not the group: the library's groups move in memory when
// groups are added or removed. Step changes go through the adapter so the views follow them;
// they change the library in memory only (macro.xml gets them with the library's next save).
//
// A header click flips that column's sort mark (ascending, then descending) and clears the
// others; the steps stay in the order they were recorded.

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <string>

namespace keylume {
class MacroLibrary;
struct MacroGroup;
} // namespace keylume

namespace keylume::ui {

class KeyAndDelayAdapter : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kDelayColumn = 3;
    enum class SortMark { None, Ascending, Descending };

    explicit KeyAndDelayAdapter(MacroLibrary& library, QObject* parent = nullptr);

    // "col1" to "col4".
    static QString columnName(int column) { return QStringLiteral("col%1").arg(column + 1); }

    // Shows group `index` of the library; -1 (or any index naming no group) shows none.
    void setGroup(int index);
    int groupIndex() const { return groupIndex_; }
    // The group shown, or null.
    MacroGroup* group() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // The delay column takes text (or a number): its leading decimal number is stored when it
    // differs; text without one (letters, a minus sign, nothing) is refused with false.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Each does nothing (false) without a group or for a row that names no step.
    bool moveStepUp(int row);
    bool moveStepDown(int row);
    bool removeStep(int row);
    bool clearSteps();
    bool addStep(uint32_t code, uint32_t state, uint32_t delay, const std::string& name);
    bool setStepDelay(int row, uint32_t delay);

    void headerClicked(int column);
    SortMark sortMark(int column) const;

private:
    MacroLibrary& library_;
    int groupIndex_ = -1;
    std::array<SortMark, kColumns> marks_{};
};

} // namespace keylume::ui
