#include "ui/macro/MacroRecordDlg.h"

#include "binding/BindingChoice.h"
#include "binding/FilterMonitor.h"
#include "binding/KeyNameTable.h"
#include "binding/MacroExchange.h"
#include "binding/MacroLibrary.h"
#include "config/DeviceConfig.h"
#include "config/RegularFile.h"
#include "config/XmlFile.h"
#include "ui/macro/DialogSeams.h"
#include "ui/macro/InPlaceEditDelegate.h"
#include "ui/macro/MacroNumbers.h"
#include "ui/toolkit/ControlFinder.h"
#include "ui/toolkit/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace keylume::ui {
namespace {

// Macro files are a few kilobytes; anything far larger is not one.
constexpr std::size_t kLargestMacroFile = 16 * 1024 * 1024;

const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

QString translated(const std::string& text) {
    return QCoreApplication::translate("", text.c_str());
}

} // namespace

int32_t MacroRecordDlg::programClock() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - kProgramStart);
    return static_cast<int32_t>(ms.count());
}

MacroRecordDlg::MacroRecordDlg(QWidget* form, const std::map<int32_t, QString>& keys,
                               const Environment& environment, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), form_(form), keys_(keys),
      env_(environment), library_(*environment.library), monitor_(*environment.monitor),
      groups_(library_), steps_(library_) {
    if (!env_.clock)
        env_.clock = &MacroRecordDlg::programClock;
    setObjectName("macro_dialog");
    setWindowTitle(tr("Bind a key"));
    auto* layout = new QVBoxLayout(this);
    // The dialog has no system frame: a line of the palette's border colour stands for it.
    layout->setContentsMargins(1, 1, 1, 1);
    if (form_) {
        form_->setParent(this);
        layout->addWidget(form_);
        resize(form_->size().expandedTo(form_->minimumSize()));
        setMinimumSize(form_->minimumSize());
    }
    monitor_.addListener(this, &MacroRecordDlg::onKeyEvent);
    findControls();
    opening();
    // The keyboard starts at the page choice, not at the caption's first button.
    if (tabs_)
        tabs_->setFocus(Qt::OtherFocusReason);
}

MacroRecordDlg::~MacroRecordDlg() {
    // An open in-place editor commits while its list is still whole.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // After removeListener no event reaches this dialog; invocations already queued die with it.
    monitor_.removeListener(this, &MacroRecordDlg::onKeyEvent);
    monitor_.start();
}

int MacroRecordDlg::onKeyEvent(uint8_t usagePage, uint16_t usage, bool down) {
    const uint32_t code = uint32_t{usagePage} << 16 | usage;
    QMetaObject::invokeMethod(
        this,
        [this, code, down] {
            keyEvent(code, down);
            emit keyEventHandled(code, down);
        },
        Qt::QueuedConnection);
    return 1;
}

void MacroRecordDlg::findControls() {
    if (!form_)
        return;
    ControlFinder find(*form_);
    tabs_ = find.control<QTabWidget>("tab_macro_mode_selection");
    groupList_ = find.control<QListView>("macro_group");
    stepList_ = find.control<QTableView>("key_info");
    recordingKeys_ = find.control<QLabel>("text_recording_keys");
    record_ = find.control<QCheckBox>("chk_macro_record");
    modes_[0] = find.control<QAbstractButton>("chk_macro_realy_delay");
    modes_[1] = find.control<QAbstractButton>("chk_macro_fixed_delay");
    modes_[2] = find.control<QAbstractButton>("chk_macro_no_delay");
    delayEdit_ = find.control<QLineEdit>("edit_macro_delay_time");
    repeatEdit_ = find.control<QLineEdit>("edit_macro_repeat_times");
    playMode_ = find.control<QComboBox>("macro_play_mode");
    singleRecord_ = find.control<QCheckBox>("chk_single_record");
    singleKey_ = find.control<QLabel>("edit_single_key");
    media_ = find.control<QComboBox>("cmb_media_keys");
    function_ = find.control<QComboBox>("cmb_function_keys");
    // Enter means OK only: no other button becomes the default when it has the focus.
    for (auto* button : form_->findChildren<QPushButton*>())
        button->setAutoDefault(false);
    if (auto* ok = form_->findChild<QPushButton*>("btnOK"))
        ok->setDefault(true);
    ok_ = form_->findChild<QAbstractButton*>("btnOK");
    // A count is digits only: letters would be stored as 0, a macro that never plays.
    if (repeatEdit_)
        repeatEdit_->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,10}")), repeatEdit_));
    caption_ = form_->findChild<QWidget*>("caption");
    if (caption_)
        caption_->installEventFilter(this);
    for (auto* mode : modes_)
        if (mode)
            mode->installEventFilter(this);
}

// The library's choices become the binding's, in memory. False when its macro group is gone.
bool MacroRecordDlg::openOnBinding() {
    if (!env_.binding || !env_.config || static_cast<uint32_t>(env_.binding->type) > 3)
        return true;
    const BindingChoice choice = choiceFromBinding(*env_.binding, library_, *env_.config);
    library_.type = static_cast<int32_t>(choice.kind);
    switch (choice.kind) {
    case BindingKind::Macro:
        library_.repeat = choice.repeat;
        library_.currentGroup = choice.group;
        return choice.group >= 0;
    case BindingKind::SingleKey:
        library_.singleKey = choice.singleKey;
        break;
    case BindingKind::MediaKey:
        library_.media = choice.media;
        break;
    case BindingKind::FunctionKey:
        library_.function = choice.function;
        break;
    }
    return true;
}

void MacroRecordDlg::choosePlayModeOfBinding() {
    if (!playMode_ || !env_.binding || env_.binding->type != BindingKind::Macro)
        return;
    const int entry = playMode_->findData(static_cast<int>(env_.binding->play));
    if (entry >= 0)
        library_.playModeIndex = entry;
}

void MacroRecordDlg::opening() {
    // A bound key opens on its binding; a group that is gone leaves none chosen, so that OK
    // cannot quietly bind another.
    const bool groupKept = openOnBinding();

    // 1. The lists, the current group mended and shown.
    if (groupList_) {
        groupList_->setModel(&groups_);
        groupList_->setItemDelegate(new InPlaceEditDelegate("group_name", groupList_));
        groupList_->setEditTriggers(QAbstractItemView::DoubleClicked |
                                    QAbstractItemView::EditKeyPressed);
        groupList_->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    if (stepList_) {
        stepList_->setModel(&steps_);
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
        stepList_->setSortingEnabled(false);
        auto* header = stepList_->horizontalHeader();
        header->setSectionsClickable(true);
        header->setSectionResizeMode(QHeaderView::Stretch);
        header->setHighlightSections(false);
        connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
            steps_.headerClicked(column);
            showSortMarks();
        });
    }
    groups_.setClickListener(this);
    if (library_.currentGroup < 0 || library_.currentGroup > library_.groupCount() - 1)
        library_.currentGroup = 0;
    selectGroupRow(library_.groupCount() > 0 ? library_.currentGroup : -1);
    steps_.setGroup(library_.currentGroup);
    if (!groupKept) {
        selectGroupRow(-1);
        steps_.setGroup(-1);
    }

    // 2. Nothing recorded yet.
    lastEventTime_ = -1;

    // 3. The keys being bound, in key id order.
    if (recordingKeys_) {
        QStringList names;
        for (const auto& [id, name] : keys_)
            if (!name.isEmpty())
                names << name;
        recordingKeys_->setText(names.join(','));
    }

    // 4, 5. The delay mode, mended when it names none.
    if (library_.delayMode < 0 || library_.delayMode > 2) {
        library_.delayMode = 0;
        library_.save();
    }
    for (int mode = 0; mode < 3; ++mode)
        if (modes_[mode]) {
            modes_[mode]->setAutoExclusive(false);
            modes_[mode]->setChecked(mode == library_.delayMode);
            modes_[mode]->setAutoExclusive(true);
        }

    // 6. The single key.
    if (singleKey_) {
        singleKey_->setText(
            QString::fromUtf8(KeyNameTable::name(library_.singleKey).data(),
                              qsizetype(KeyNameTable::name(library_.singleKey).size())));
        singleKey_->setProperty("captured", library_.singleKey != 0);
    }

    // 7. The configured media keys and key combinations, translated.
    if (env_.config) {
        if (media_)
            for (const auto& key : env_.config->mediaKeys)
                media_->addItem(translated(key.name));
        if (function_)
            for (const auto& key : env_.config->functionKeys)
                function_->addItem(translated(key.name));
    }
    if (playMode_) {
        // The entries' play modes come from the layout: "itemData" lists one per entry.
        const QStringList values = playMode_->property("itemData").toString().split(',');
        for (int i = 0; i < playMode_->count() && i < values.size(); ++i)
            playMode_->setItemData(i, values[i].trimmed().toInt());
        choosePlayModeOfBinding();
    }

    // 8. The handlers.
    connectControls();

    // 9. The page (its change handler runs when the page changes) and the edits.
    if (tabs_)
        tabs_->setCurrentIndex(library_.type);
    if (delayEdit_)
        delayEdit_->setText(QString::number(library_.fixedDelay));
    if (repeatEdit_)
        repeatEdit_->setText(QString::number(library_.repeat));

    // 10. The fixed delay is edited in fixed-delay mode only.
    if (delayEdit_) {
        if (library_.delayMode == 2)
            delayEdit_->setText(QStringLiteral("0"));
        delayEdit_->setEnabled(library_.delayMode == 1);
    }

    // 11. Recording off, the lists' choices.
    if (record_)
        record_->setChecked(false);
    showRecordText();
    if (playMode_) {
        const QSignalBlocker block(playMode_);
        playMode_->setCurrentIndex(library_.playModeIndex);
        library_.playModeValue = playMode_->currentData().toInt();
    }
    if (function_) {
        const QSignalBlocker block(function_);
        function_->setCurrentIndex(library_.function);
    }
    if (media_) {
        const QSignalBlocker block(media_);
        media_->setCurrentIndex(library_.media);
    }
    if (singleRecord_)
        singleRecord_->setChecked(false);

    // 12. The single-key page captures from the start.
    if (tabs_ && tabs_->currentIndex() == 1 && monitor_.start())
        monitor_.setValue(0);

    // Recording, editing and importing change the steps; OK follows.
    for (QAbstractItemModel* model :
         {static_cast<QAbstractItemModel*>(&steps_), static_cast<QAbstractItemModel*>(&groups_)}) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &MacroRecordDlg::updateOk);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &MacroRecordDlg::updateOk);
        connect(model, &QAbstractItemModel::modelReset, this, &MacroRecordDlg::updateOk);
    }
    if (groupList_)
        connect(groupList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &MacroRecordDlg::updateOk);
    updateOk();
}

QString MacroRecordDlg::missingForOk() const {
    const int page = tabs_ ? tabs_->currentIndex() : -1;
    if (page < 0 || page > 3 || !env_.config)
        return {};
    BindingChoice choice = choiceFromLibrary(library_);
    choice.kind = static_cast<BindingKind>(page);
    if (page == 0) {
        const int group = selectedGroupRow();
        const MacroGroup* chosen = group >= 0 ? library_.group(group) : nullptr;
        if (!chosen)
            return tr("Choose or add a macro group.");
        if (chosen->stepCount() == 0)
            return tr("The macro has no keys: record them first.");
        if (choice.play == PlayMode::Count && choice.repeat < 1)
            return tr("Play the macro at least once: give a count of 1 or more.");
        return {};
    }
    if (page == 1)
        return choice.singleKey == 0 ? tr("Press the key this key should act as.") : QString();
    // A media key or combination that the configuration lacks, or one without keys.
    const auto binding = buildBinding(0, {}, choice, library_, *env_.config);
    return binding && !binding->steps.empty() ? QString() : tr("Choose a key from the list.");
}

void MacroRecordDlg::updateOk() {
    if (!ok_)
        return;
    const QString missing = missingForOk();
    ok_->setEnabled(missing.isEmpty());
    ok_->setToolTip(missing);
}

void MacroRecordDlg::connectControls() {
    clicks_ = {
        {"btnRestore", [this] { showNormal(); }},
        {"btnMin", [this] { showMinimized(); }},
        {"btnOK",
         [this] {
             if (!missingForOk().isEmpty())
                 return; // never a binding that does nothing
             const int page = tabs_ ? tabs_->currentIndex() : -1;
             if (!keys_.empty() && page >= 0 && page <= 2)
                 library_.currentGroup = selectedGroupRow();
             done(kOk);
         }},
        {"btnDelete", [this] { done(kDeleteResult); }},
        {"btnCancel", [this] { done(kCancel); }},
        {"groupAdd", [this] { addGroup(); }},
        {"groupDel", [this] { deleteGroup(); }},
        {"groupImport", [this] { importGroups(); }},
        {"groupExport", [this] { exportGroup(); }},
        {"item_up", [this] { moveStep(true); }},
        {"item_down", [this] { moveStep(false); }},
        {"item_delete", [this] { deleteStep(); }},
        {"item_clear", [this] { clearSteps(); }},
        {"chk_macro_record", [this] { recordClicked(); }},
        {"chk_macro_realy_delay", [this] { delayModeChosen(0); }},
        {"chk_macro_fixed_delay", [this] { delayModeChosen(1); }},
        {"chk_macro_no_delay", [this] { delayModeChosen(2); }},
    };
    if (!form_)
        return;
    for (auto* button : form_->findChildren<QAbstractButton*>())
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            if (auto it = clicks_.constFind(button->objectName()); it != clicks_.constEnd())
                (*it)();
        });

    if (playMode_)
        connect(playMode_, &QComboBox::currentIndexChanged, this, [this](int index) {
            library_.playModeIndex = index;
            library_.playModeValue = playMode_->itemData(index).toInt();
            library_.save();
            updateOk();
        });
    if (media_)
        connect(media_, &QComboBox::currentIndexChanged, this, [this](int index) {
            library_.media = index;
            library_.save();
            updateOk();
        });
    if (function_)
        connect(function_, &QComboBox::currentIndexChanged, this, [this](int index) {
            library_.function = index;
            library_.save();
            updateOk();
        });
    if (repeatEdit_)
        connect(repeatEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
            library_.repeat = leadingSetting(text);
            library_.save();
            updateOk();
        });
    if (delayEdit_)
        connect(delayEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (library_.delayMode != 1)
                return;
            library_.fixedDelay = leadingSetting(text);
            library_.save();
        });
    if (tabs_)
        connect(tabs_, &QTabWidget::currentChanged, this, &MacroRecordDlg::pageChanged);
    if (groupList_) {
        connect(groupList_, &QAbstractItemView::clicked, this,
                [this](const QModelIndex& index) { groups_.rowClicked(index.row()); });
        // Moving through the list with the keyboard picks the group as a click does.
        connect(groupList_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) {
                    if (!selecting_ && current.isValid())
                        groups_.rowClicked(current.row());
                });
    }
}

// --- Key events -------------------------------------------------------------------------------

void MacroRecordDlg::keyEvent(uint32_t code, bool down) {
    const std::string_view name = KeyNameTable::name(code);
    const int page = tabs_ ? tabs_->currentIndex() : -1;
    if (page == 1) {
        if (!down)
            return;
        library_.singleKey = code;
        if (singleKey_) {
            singleKey_->setText(QString::fromUtf8(name.data(), qsizetype(name.size())));
            singleKey_->setProperty("captured", true);
            singleKey_->style()->polish(singleKey_);
        }
        updateOk();
        return;
    }
    if (page != 0 || !record_ || !record_->isChecked())
        return;

    MacroGroup* group = steps_.group();
    const int count = group ? group->stepCount() : 0;
    if (!down && count == 0)
        return; // the release of a key pressed before recording started
    const int32_t now = env_.clock();
    if (count >= 1) {
        // The old last step of a group recorded in an earlier dialog keeps its delay until an
        // event of this dialog gives it one to measure.
        const bool measurable = library_.delayMode != 0 || lastEventTime_ != -1;
        if (measurable) {
            uint32_t delay = 0;
            if (library_.delayMode == 0)
                delay = static_cast<uint32_t>(std::max<int64_t>(0, int64_t{now} - lastEventTime_));
            else if (library_.delayMode == 1)
                delay = static_cast<uint32_t>(std::max(0, library_.fixedDelay));
            steps_.setStepDelay(count - 1, delay);
        }
    }
    try {
        steps_.addStep(code, down ? 1 : 0, 0, std::string(name));
    } catch (const std::bad_alloc&) {
        // Out of memory: the step is lost and the event counts as handled.
    }
    if (stepList_)
        stepList_->scrollToBottom();
    lastEventTime_ = now;
}

// --- Pages and recording ----------------------------------------------------------------------

void MacroRecordDlg::pageChanged(int page) {
    if (page == 1) {
        monitor_.start();
        monitor_.setValue(0);
    } else {
        monitor_.stop();
        if (page == 0 && recordingActive_) {
            recordingActive_ = monitor_.start();
            if (recordingActive_)
                monitor_.setValue(0);
        }
    }
    library_.type = page;
    library_.save();
    updateOk();
}

void MacroRecordDlg::recordClicked() {
    if (!record_)
        return;
    if (selectedGroupRow() < 0)
        record_->setChecked(false);
    showRecordText();
    if (record_->isChecked()) {
        recordingActive_ = monitor_.start();
        if (recordingActive_)
            monitor_.setValue(0);
    } else {
        monitor_.stop();
        recordingActive_ = false;
    }
}

void MacroRecordDlg::showRecordText() {
    if (record_)
        record_->setText(record_->isChecked() ? tr("Stop record") : tr("Start record"));
}

void MacroRecordDlg::delayModeChosen(int mode) {
    library_.delayMode = mode;
    if (delayEdit_) {
        if (mode == 1)
            delayEdit_->setText(QString::number(library_.fixedDelay));
        else if (mode == 2)
            delayEdit_->setText(QStringLiteral("0"));
        delayEdit_->setEnabled(mode == 1);
    }
    library_.save();
}

// --- Groups and steps -------------------------------------------------------------------------

void MacroRecordDlg::OnMacroGroupClicked(int32_t row, const QString&) {
    steps_.setGroup(row < 0 ? library_.currentGroup : row);
    library_.currentGroup = selectedGroupRow();
}

// New groups are named in the language shown: "Group 3", "宏组 3".
QString MacroRecordDlg::groupWord() {
    return tr("Group");
}

void MacroRecordDlg::addGroup() {
    const int row = groups_.addGroup(groupWord());
    // The new group is the one the user wants to record into next.
    selectGroupRow(row);
    library_.currentGroup = row;
    steps_.setGroup(row);
}

void MacroRecordDlg::deleteGroup() {
    const int row = selectedGroupRow();
    if (row < 0)
        return;
    groups_.removeGroup(row);
    selectGroupRow(row < library_.groupCount() ? row : -1);
    library_.currentGroup = selectedGroupRow();
    steps_.setGroup(library_.currentGroup);
}

void MacroRecordDlg::moveStep(bool up) {
    const int row = selectedStepRow();
    if (row >= 0 && (up ? steps_.moveStepUp(row) : steps_.moveStepDown(row)))
        selectStepRow(up ? row - 1 : row + 1);
    rememberGroupSelection();
}

void MacroRecordDlg::deleteStep() {
    steps_.removeStep(selectedStepRow());
    rememberGroupSelection();
}

void MacroRecordDlg::clearSteps() {
    steps_.clearSteps();
    rememberGroupSelection();
}

void MacroRecordDlg::rememberGroupSelection() {
    library_.currentGroup = selectedGroupRow();
}

void MacroRecordDlg::selectGroupRow(int row) {
    if (!groupList_)
        return;
    selecting_ = true;
    auto* selection = groupList_->selectionModel();
    if (row >= 0 && row < groups_.rowCount())
        selection->setCurrentIndex(groups_.index(row),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else {
        selection->clearSelection();
        selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    selecting_ = false;
}

int MacroRecordDlg::selectedGroupRow() const {
    if (!groupList_)
        return -1;
    const auto rows = groupList_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int MacroRecordDlg::selectedStepRow() const {
    if (!stepList_)
        return -1;
    const auto rows = stepList_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void MacroRecordDlg::selectStepRow(int row) {
    if (stepList_ && row >= 0 && row < steps_.rowCount())
        stepList_->selectionModel()->setCurrentIndex(
            steps_.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MacroRecordDlg::showSortMarks() {
    if (!stepList_)
        return;
    auto* header = stepList_->horizontalHeader();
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

void MacroRecordDlg::exportGroup() {
    const int row = selectedGroupRow();
    const MacroGroup* group = row >= 0 ? library_.group(row) : nullptr;
    if (!group || !env_.files)
        return;
    const QString path = env_.files->fileToExport(this, QString::fromStdString(group->name));
    if (path.isEmpty())
        return;
    if (!writeFileAtomically(path.toStdString(), macroGroupsXml({*group})))
        tell(tr("The macro could not be written to %1.").arg(path));
}

void MacroRecordDlg::importGroups() {
    if (!env_.files)
        return;
    const QString path = env_.files->fileToImport(this);
    if (path.isEmpty())
        return;
    // A FIFO or a device is refused rather than waited on or read without end.
    const FileContents file = readRegularFile(path.toStdString(), kLargestMacroFile);
    if (file.refusal == FileRefusal::TooLarge) {
        tell(tr("%1 is not a macro file: it is far too large.").arg(path));
        return;
    }
    if (!file.ok()) {
        tell(tr("%1 cannot be read: %2.").arg(path, QString::fromStdString(file.why())));
        return;
    }
    MacroGroupsRead read = readMacroGroups(file.text);
    if (!read.ok()) {
        tell(tr("%1 is not a macro file: %2.").arg(path, QString::fromStdString(read.error)));
        return;
    }
    std::vector<MacroGroup> added;
    FreeGroupNames names(library_, {}, groupWord().toStdString());
    for (auto& group : read.groups) {
        group.name = names.take(group.name);
        added.push_back(std::move(group));
    }
    const int first = groups_.appendGroups(std::move(added));
    selectGroupRow(first);
    library_.currentGroup = first;
    steps_.setGroup(first);
}

void MacroRecordDlg::tell(const QString& text) {
    if (env_.messages)
        env_.messages->ask(this, QCoreApplication::translate("", "Warning"), text, QMessageBox::Ok);
}

// --- Window -----------------------------------------------------------------------------------

void MacroRecordDlg::reject() {
    done(kCancel);
}

void MacroRecordDlg::retranslate() {
    setWindowTitle(tr("Bind a key"));
    showRecordText();
    updateOk();
    if (env_.config) {
        if (media_)
            for (int i = 0; i < media_->count() && size_t(i) < env_.config->mediaKeys.size(); ++i)
                media_->setItemText(i, translated(env_.config->mediaKeys[size_t(i)].name));
        if (function_)
            for (int i = 0; i < function_->count() && size_t(i) < env_.config->functionKeys.size();
                 ++i)
                function_->setItemText(i, translated(env_.config->functionKeys[size_t(i)].name));
    }
}

void MacroRecordDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MacroRecordDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!placed_) {
        placed_ = true;
        placeBelowOwnersCaption();
    }
}

// Centred across the owner, its top below the owner's caption bar, so the owner's title and
// window buttons stay readable; kept on the owner's screen.
void MacroRecordDlg::placeBelowOwnersCaption() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        return;
    const QRect area = owner->frameGeometry();
    int top = area.top() + kOwnerCaptionGap;
    if (const auto* caption = owner->findChild<QWidget*>(QStringLiteral("caption"));
        caption && caption->isVisible())
        top = caption->mapToGlobal(QPoint(0, caption->height())).y() + kOwnerCaptionGap;
    QPoint at(area.center().x() - width() / 2, top);
    if (const QScreen* screen = owner->screen()) {
        const QRect free = screen->availableGeometry();
        at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - width())));
        at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() - height())));
    }
    move(at);
}

void MacroRecordDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

bool MacroRecordDlg::eventFilter(QObject* watched, QEvent* event) {
    // Tab reaches the delay modes as one stop: the mode chosen, as with any group of radios.
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        auto* mode = qobject_cast<QAbstractButton*>(watched);
        if (mode && std::find(std::begin(modes_), std::end(modes_), mode) != std::end(modes_) &&
            !mode->isChecked() &&
            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
            for (auto* chosen : modes_)
                if (chosen && chosen->isChecked() && chosen->isEnabled()) {
                    chosen->setFocus(reason);
                    break;
                }
    }
    // The dialog has no system frame: its caption bar moves it.
    if (watched == caption_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace keylume::ui
