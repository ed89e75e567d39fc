/*
 * Runs the binding dialog's macro page. It finds the form's controls by name, gives the group and
 * step lists their adapters and in-place editors, and connects the buttons. While the record box
 * is ticked, key events become recorded steps. After each group or step action the library's
 * currentGroup follows the group list's selection, and the step table is pointed at it through
 * steps_.setGroup. Row inserts, removals, resets, selection changes and play changes emit changed;
 * selecting_ marks selections made by code so they are not taken as user picks.
 */
#include "ui/macro/MacroPage.h"

#include "binding/BindingChoice.h"
#include "binding/MacroLibrary.h"
#include "ui/macro/InPlaceEditDelegate.h"
#include "ui/macro/MacroSettingsPanel.h"
#include "ui/toolkit/ControlFinder.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>
#include <QTableView>

#include <functional>

#include <utility>

namespace keylume::ui {

// environment.library and environment.monitor are dereferenced here, so both must be set; a null
// form leaves every control pointer null and each control step below skipped.
MacroPage::MacroPage(QWidget* form, const std::map<int32_t, QString>& keys,
                     const Environment& environment, QObject* parent)
    : QObject(parent), library_(*environment.library), groups_(library_), steps_(library_),
      recorder_(library_, steps_, *environment.monitor, environment.clock),
      sharing_(library_, environment.files, environment.messages, environment.owner), form_(form) {
    QLabel* recordingKeys = nullptr;
    if (form_) {
        ControlFinder find(*form_);
        groupList_ = find.control<QListView>("macro_group");
        stepList_ = find.control<QTableView>("key_info");
        recordingKeys = find.control<QLabel>("text_recording_keys");
        record_ = find.control<QCheckBox>("chk_macro_record");
    }

    // The lists, the current group mended and shown.
    setUpLists();
    groups_.setClickListener(this);
    // A stored group that no longer exists, or -1, becomes 0; with no groups it is also 0, which
    // setGroup then turns into no group.
    if (library_.currentGroup < 0 || library_.currentGroup > library_.groupCount() - 1)
        library_.currentGroup = 0;
    selectGroupRow(library_.groupCount() > 0 ? library_.currentGroup : -1);
    steps_.setGroup(library_.currentGroup);
    // Without groupKept the page opens with nothing chosen, although library_.currentGroup keeps
    // its mended value.
    if (!environment.groupKept) {
        selectGroupRow(-1);
        steps_.setGroup(-1);
    }

    // The keys being bound, in key id order.
    if (recordingKeys) {
        QStringList names;
        // std::map iterates in key order and empty names are skipped: {3:"F1", 1:"", 7:"Esc"}
        // shows "F1,Esc".
        for (const auto& [id, name] : keys)
            if (!name.isEmpty())
                names << name;
        recordingKeys->setText(names.join(','));
    }

    settings_ = new MacroSettingsPanel(form_, library_, environment.binding, this);
    connectControls();

    // Recording off.
    if (record_)
        record_->setChecked(false);
    showRecordText();

    // Recording, editing and importing change the steps; what OK would make follows.
    for (QAbstractItemModel* model :
         {static_cast<QAbstractItemModel*>(&steps_), static_cast<QAbstractItemModel*>(&groups_)}) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &MacroPage::changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &MacroPage::changed);
        connect(model, &QAbstractItemModel::modelReset, this, &MacroPage::changed);
    }
    // Selection changes also emit changed, because missingForOk reads the selected row.
    if (groupList_)
        connect(groupList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &MacroPage::changed);
    connect(settings_, &MacroSettingsPanel::playChanged, this, &MacroPage::changed);
}

MacroPage::~MacroPage() = default;

void MacroPage::setUpLists() {
    if (groupList_) {
        groupList_->setModel(&groups_);
        // Parented to the view; the editor it creates is named "group_name".
        groupList_->setItemDelegate(new InPlaceEditDelegate("group_name", groupList_));
        groupList_->setEditTriggers(QAbstractItemView::DoubleClicked |
                                    QAbstractItemView::EditKeyPressed);
        groupList_->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    if (stepList_) {
        stepList_->setModel(&steps_);
        // Only the delay column gets the in-place editor, matching the adapter's flags.
        stepList_->setItemDelegateForColumn(KeyAndDelayAdapter::kDelayColumn,
                                            new InPlaceEditDelegate("key_delay", stepList_));
        stepList_->setSelectionBehavior(QAbstractItemView::SelectRows);
        stepList_->setSelectionMode(QAbstractItemView::SingleSelection);
        stepList_->setEditTriggers(QAbstractItemView::DoubleClicked |
                                   QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::SelectedClicked);
        stepList_->verticalHeader()->hide();
        stepList_->setTabKeyNavigation(false); // Tab leaves the list; the arrows move in it
        stepList_->setShowGrid(false);
        stepList_->setAlternatingRowColors(true);
        // Sorting stays off: a header click only moves the adapter's mark and the indicator, and
        // the rows keep their recorded order.
        stepList_->setSortingEnabled(false);
        auto* header = stepList_->horizontalHeader();
        header->setSectionsClickable(true);
        header->setSectionResizeMode(QHeaderView::Stretch);
        header->setHighlightSections(false);
        connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
            steps_.headerClicked(column);
            showSortMarks();
        });
        extendHeaderOverScrollBar();
    }
}

// The header stops at the scroll bar, which would otherwise run up beside it: its row ends
// short of the list's frame. An empty header section above the scroll bar, as high as the
// header, carries the row on to the frame and starts the scroll bar below it.
void MacroPage::extendHeaderOverScrollBar() {
    auto* header = stepList_->horizontalHeader();
    auto* end = new QHeaderView(Qt::Horizontal);
    end->setObjectName(QStringLiteral("key_info_header_end"));
    // A one-column, zero-row model with an empty label gives the header one blank section,
    // stretched across the scroll bar's width.
    auto* model = new QStandardItemModel(0, 1, end);
    model->setHorizontalHeaderLabels({QString()});
    end->setModel(model);
    end->setSectionResizeMode(QHeaderView::Stretch);
    end->setSectionsClickable(false);
    end->setFocusPolicy(Qt::NoFocus);
    // The height follows the real header's size hint now and again whenever that header's geometry
    // changes.
    const auto matchHeight = [header, end] { end->setFixedHeight(header->sizeHint().height()); };
    matchHeight();
    connect(header, &QHeaderView::geometriesChanged, end, matchHeight);
    stepList_->addScrollBarWidget(end, Qt::AlignTop);
}

void MacroPage::connectControls() {
    if (!form_)
        return;
    // Buttons are matched by object name, and a name missing from the form leaves that action
    // unconnected; the record check box is a QAbstractButton, so its clicks arrive here too.
    const QHash<QString, std::function<void()>> clicks = {
        {"groupAdd", [this] { addGroup(); }},
        {"groupDel", [this] { deleteGroup(); }},
        {"groupImport", [this] { importGroups(); }},
        {"groupExport", [this] { exportGroup(); }},
        {"item_up", [this] { moveStep(true); }},
        {"item_down", [this] { moveStep(false); }},
        {"item_delete", [this] { deleteStep(); }},
        {"item_clear", [this] { clearSteps(); }},
        {"chk_macro_record", [this] { recordClicked(); }},
    };
    for (auto* button : form_->findChildren<QAbstractButton*>())
        if (auto it = clicks.constFind(button->objectName()); it != clicks.constEnd())
            connect(button, &QAbstractButton::clicked, this, *it);
    if (groupList_) {
        // Mouse clicks and keyboard moves both go through rowClicked, which skips rows naming no
        // group.
        connect(groupList_, &QAbstractItemView::clicked, this,
                [this](const QModelIndex& index) { groups_.rowClicked(index.row()); });
        // Moving through the list with the keyboard picks the group as a click does.
        connect(groupList_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) {
                    // selecting_ is true inside selectGroupRow, so selections made by code do not
                    // loop back into OnMacroGroupClicked.
                    if (!selecting_ && current.isValid())
                        groups_.rowClicked(current.row());
                });
    }
}

QString MacroPage::missingForOk() const {
    // The list's selection decides, not library_.currentGroup.
    const int group = selectedGroupRow();
    const MacroGroup* chosen = group >= 0 ? library_.group(group) : nullptr;
    if (!chosen)
        return tr("Choose or add a macro group.");
    if (chosen->stepCount() == 0)
        return tr("The macro has no keys: record them first.");
    const BindingChoice choice = choiceFromLibrary(library_);
    // Only count play needs a repeat of at least 1; other play modes are not checked here.
    if (choice.play == PlayMode::Count && choice.repeat < 1)
        return tr("Play the macro at least once: give a count of 1 or more.");
    return {};
}

void MacroPage::retranslate() {
    showRecordText();
}

// --- Recording --------------------------------------------------------------------------------

void MacroPage::keyEvent(uint32_t code, bool down) {
    // Key events outside recording are dropped.
    if (!record_ || !record_->isChecked())
        return;
    // Scrolls only when the recorder reports that it took the key.
    if (recorder_.record(code, down) && stepList_)
        stepList_->scrollToBottom();
}

void MacroPage::recordClicked() {
    if (!record_)
        return;
    // Recording needs a selected group, so the box is unticked again before the text and the
    // recorder follow it.
    if (selectedGroupRow() < 0)
        record_->setChecked(false);
    showRecordText();
    if (record_->isChecked())
        recorder_.start();
    else
        recorder_.stop();
}

void MacroPage::showRecordText() {
    if (record_)
        record_->setText(record_->isChecked() ? tr("Stop record") : tr("Start record"));
}

// --- Groups and steps -------------------------------------------------------------------------

void MacroPage::OnMacroGroupClicked(int32_t row, const QString&) {
    // A negative row falls back to currentGroup; currentGroup then takes the list's selection, -1
    // when none.
    steps_.setGroup(row < 0 ? library_.currentGroup : row);
    library_.currentGroup = selectedGroupRow();
}

// New groups are named in the language shown: "Group 3", "宏组 3".
QString MacroPage::groupWord() {
    return tr("Group");
}

void MacroPage::addGroup() {
    // The group is appended, so its row is the last one.
    const int row = groups_.addGroup(groupWord());
    // The new group is the one the user wants to record into next.
    selectGroupRow(row);
    library_.currentGroup = row;
    steps_.setGroup(row);
}

void MacroPage::deleteGroup() {
    const int row = selectedGroupRow();
    if (row < 0)
        return;
    groups_.removeGroup(row);
    // Removing row 3 of 5 selects the group that moved up into row 3; removing the last row
    // selects none and sets currentGroup to -1.
    selectGroupRow(row < library_.groupCount() ? row : -1);
    library_.currentGroup = selectedGroupRow();
    steps_.setGroup(library_.currentGroup);
}

void MacroPage::moveStep(bool up) {
    const int row = selectedStepRow();
    // The selection follows the step, but only when the move happened.
    if (row >= 0 && (up ? steps_.moveStepUp(row) : steps_.moveStepDown(row)))
        selectStepRow(up ? row - 1 : row + 1);
    // Keeps currentGroup on the list's selection after every step action.
    rememberGroupSelection();
}

void MacroPage::deleteStep() {
    // With no step selected the row is -1, which removeStep refuses.
    steps_.removeStep(selectedStepRow());
    rememberGroupSelection();
}

void MacroPage::clearSteps() {
    steps_.clearSteps();
    rememberGroupSelection();
}

void MacroPage::rememberGroupSelection() {
    library_.currentGroup = selectedGroupRow();
}

void MacroPage::selectGroupRow(int row) {
    if (!groupList_)
        return;
    // Brackets the change so the currentRowChanged handler ignores it.
    selecting_ = true;
    auto* selection = groupList_->selectionModel();
    if (row >= 0 && row < groups_.rowCount())
        selection->setCurrentIndex(groups_.index(row),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else {
        selection->clearSelection();
        // NoUpdate clears the current index without selecting anything, so no row stays current
        // for keyboard moves.
        selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    selecting_ = false;
}

int MacroPage::selectedGroupRow() const {
    if (!groupList_)
        return -1;
    const auto rows = groupList_->selectionModel()->selectedRows();
    // Single selection, so there is at most one row.
    return rows.isEmpty() ? -1 : rows.first().row();
}

int MacroPage::selectedStepRow() const {
    if (!stepList_)
        return -1;
    const auto rows = stepList_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void MacroPage::selectStepRow(int row) {
    // Out-of-range rows leave the selection as it is.
    if (stepList_ && row >= 0 && row < steps_.rowCount())
        stepList_->selectionModel()->setCurrentIndex(
            steps_.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MacroPage::showSortMarks() {
    if (!stepList_)
        return;
    auto* header = stepList_->horizontalHeader();
    // headerClicked leaves at most one column marked, and only that column sets the indicator;
    // with no mark the indicator is left alone.
    for (int c = 0; c < KeyAndDelayAdapter::kColumns; ++c) {
        const auto mark = steps_.sortMark(c);
        if (mark == KeyAndDelayAdapter::SortMark::None)
            continue;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(c, mark == KeyAndDelayAdapter::SortMark::Ascending
                                        ? Qt::AscendingOrder
                                        : Qt::DescendingOrder);
    }
}

// --- Sharing macros ---------------------------------------------------------------------------

void MacroPage::exportGroup() {
    const int row = selectedGroupRow();
    // Without a selected group, export does nothing.
    if (const MacroGroup* group = row >= 0 ? library_.group(row) : nullptr)
        sharing_.exportGroup(*group);
}

void MacroPage::importGroups() {
    // groupWord names imported groups that lack a name, in the language shown.
    auto added = sharing_.groupsToImport(groupWord());
    if (!added)
        return;
    // The imported groups go at the end, and the first of them becomes the selected, current and
    // shown group.
    const int first = groups_.appendGroups(std::move(*added));
    selectGroupRow(first);
    library_.currentGroup = first;
    steps_.setGroup(first);
}

} // namespace keylume::ui
