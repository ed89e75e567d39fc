/*
 * Edits the automatic switching rules as a table of application id or window class, each with a
 * profile combo, plus a fallback profile and an on/off box. load() reads the profile names once
 * and the parsed rules file, and retranslate rebuilds every combo so the "(missing)" marks follow
 * the language. save() gathers the table through rules(), encodes and parses it again, and stops
 * at the first row the file would leave out, naming why. Otherwise it hands the rules to the
 * store, calls saved_ and accepts. Cancel rejects, leaving the file untouched.
 */
#include "ui/main/ProfileRulesEditor.h"

#include "app/ProfileRules.h"
#include "app/ProfileStore.h"
#include "ui/toolkit/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace keylume::ui {
namespace {

// These are the table's column indices. The profile column holds a combo widget, not a text item.
constexpr int kClassColumn = 0;
constexpr int kProfileColumn = 1;

template <class T> T* named(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(name);
    return widget;
}

} // namespace

ProfileRulesEditor::ProfileRulesEditor(ProfileStore& store, IMessageBox& messages,
                                       FocusFollowing focus, QString lastApplication,
                                       std::function<void()> saved, QWidget* parent)
    : QDialog(parent), store_(store), messages_(messages), focus_(std::move(focus)),
      lastApplication_(std::move(lastApplication)), saved_(std::move(saved)) {
    setObjectName("ProfileRulesEditor");
    enabled_ = named<QCheckBox>(this, "chk_auto_switch");
    focusText_ = named<QLabel>(this, "text_auto_switch_focus");
    focusText_->setWordWrap(true);
    focusText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problemText_ = named<QLabel>(this, "text_rules_problem");
    problemText_->setWordWrap(true);
    tableCaption_ = named<QLabel>(this, "text_rules_caption");
    table_ = named<QTableWidget>(this, "tbl_profile_rules");
    table_->setColumnCount(2);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(kClassColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(kProfileColumn, QHeaderView::Stretch);
    tableCaption_->setBuddy(table_);
    add_ = named<QPushButton>(this, "btn_rule_add");
    remove_ = named<QPushButton>(this, "btn_rule_remove");
    otherwiseCaption_ = named<QLabel>(this, "text_rules_otherwise");
    otherwise_ = named<QComboBox>(this, "cbx_rules_otherwise");
    otherwiseCaption_->setBuddy(otherwise_);
    save_ = named<QPushButton>(this, "btn_rules_save");
    // As the default button, Save is what Enter triggers.
    save_->setDefault(true);
    cancel_ = named<QPushButton>(this, "btn_rules_cancel");

    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(add_);
    rowButtons->addWidget(remove_);
    rowButtons->addStretch();
    auto* otherwise = new QHBoxLayout;
    otherwise->addWidget(otherwiseCaption_);
    otherwise->addWidget(otherwise_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(enabled_);
    layout->addWidget(focusText_);
    layout->addWidget(problemText_);
    layout->addWidget(tableCaption_);
    layout->addWidget(table_, 1);
    layout->addLayout(rowButtons);
    layout->addLayout(otherwise);
    layout->addLayout(buttons);
    resize(560, 440);

    connect(add_, &QPushButton::clicked, this, [this] {
        // The suggestion is the application focused before the window, unless a row already names
        // it, compared without case. If the last application was "firefox" and a row says
        // "Firefox", an empty row opens for editing instead. A new row takes the fallback combo's
        // current profile.
        QString suggestion = lastApplication_;
        for (int row = 0; row < table_->rowCount(); ++row)
            if (table_->item(row, kClassColumn)->text().compare(suggestion, Qt::CaseInsensitive) ==
                0)
                suggestion.clear(); // it has its rule: start empty
        addRow(suggestion, otherwise_->currentData().toString());
        table_->setCurrentCell(table_->rowCount() - 1, kClassColumn);
        if (suggestion.isEmpty())
            table_->editItem(table_->item(table_->rowCount() - 1, kClassColumn));
    });
    connect(remove_, &QPushButton::clicked, this, [this] { removeSelected(); });
    // Remove stays enabled only while a row is current.
    connect(table_, &QTableWidget::currentCellChanged, this,
            [this] { remove_->setEnabled(table_->currentRow() >= 0); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // load must run first: retranslate uses fileProblem_ and rebuilds combos from profiles_, both
    // of which load fills.
    load();
    retranslate();
}

void ProfileRulesEditor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void ProfileRulesEditor::retranslate() {
    setWindowTitle(tr("Automatic profile switching"));
    enabled_->setText(tr("Switch profiles by the focused application"));
    QString focus;
    // The unavailable reason is translated here at run time and paired with the command-line
    // alternative. Otherwise the desktop is named. With both empty, the line is hidden.
    if (!focus_.unavailable.isEmpty())
        focus = tr(focus_.unavailable.toUtf8().constData()) + "\n" +
                tr("Desktop shortcuts or scripts can switch instead, with the command: %1")
                    .arg("keylumectl profile use NAME");
    else if (!focus_.desktop.isEmpty())
        focus = tr("Keylume follows the focused application through %1.").arg(focus_.desktop);
    focusText_->setText(focus);
    focusText_->setVisible(!focus.isEmpty());
    // Nothing would follow the switch here; its saved state is kept as it is.
    enabled_->setEnabled(focus_.unavailable.isEmpty());
    // A rules file that could not be read in full is reported with every problem, joined by "; ".
    if (!fileProblem_.isEmpty())
        problemText_->setText(tr("Some rules could not be read: %1").arg(fileProblem_) + "\n" +
                              tr("Saving replaces the rules file."));
    problemText_->setVisible(!fileProblem_.isEmpty());
    tableCaption_->setText(
        tr("When the focused application's Wayland application id or X11 window class is:"));
    table_->setHorizontalHeaderLabels({tr("Application id or window class"), tr("Profile")});
    add_->setText(tr("Add"));
    remove_->setText(tr("Remove"));
    otherwiseCaption_->setText(tr("Any other application:"));
    save_->setText(tr("Save"));
    cancel_->setText(tr("Cancel"));
    // The "(missing)" marks.
    showProfiles(otherwise_, otherwise_->currentData().toString());
    // Each row's combo is refilled, keeping its current profile by data, not by the visible text.
    for (int row = 0; row < table_->rowCount(); ++row)
        if (auto* combo = qobject_cast<QComboBox*>(table_->cellWidget(row, kProfileColumn)))
            showProfiles(combo, combo->currentData().toString());
}

void ProfileRulesEditor::load() {
    // The profile names are read once. Profiles made after the editor opened do not show in its
    // combos.
    for (const auto& entry : store_.list())
        profiles_ << QString::fromStdString(entry.name);
    const ParsedProfileRules parsed = store_.readRules();
    QStringList problems;
    for (const std::string& problem : parsed.problems)
        problems << QString::fromStdString(problem);
    fileProblem_ = problems.join("; ");
    enabled_->setChecked(parsed.rules.enabled);
    for (const ProfileRule& rule : parsed.rules.rules)
        addRow(QString::fromStdString(rule.windowClass), QString::fromStdString(rule.profile));
    showProfiles(otherwise_, QString::fromStdString(parsed.rules.otherwise));
    // No row is current yet, so Remove starts disabled.
    remove_->setEnabled(false);
}

// The profiles there are, and selected among them even when it is not (a rule naming a deleted
// profile is shown as it is, so saving does not change it unasked).
void ProfileRulesEditor::showProfiles(QComboBox* combo, const QString& selected) const {
    // Blocking signals keeps the clearing and refilling from emitting index changes.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const QString& name : profiles_)
        combo->addItem(name, name);
    if (!selected.isEmpty() && !profiles_.contains(selected))
        combo->addItem(tr("%1 (missing)").arg(selected), selected);
    // findData gives -1 when nothing matches, so the first profile is chosen. An empty selection
    // therefore shows, and rules() reads, the first profile.
    combo->setCurrentIndex(std::max(0, combo->findData(selected)));
}

QComboBox* ProfileRulesEditor::profileChoice(const QString& selected) const {
    // The combo is made without a parent. setCellWidget in addRow gives it to the table.
    auto* combo = new QComboBox;
    combo->setObjectName("cbx_rule_profile");
    showProfiles(combo, selected);
    return combo;
}

void ProfileRulesEditor::addRow(const QString& windowClass, const QString& profile) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    // The class is an editable text item. The profile is chosen through the combo in the next
    // column.
    table_->setItem(row, kClassColumn, new QTableWidgetItem(windowClass));
    table_->setCellWidget(row, kProfileColumn, profileChoice(profile));
}

void ProfileRulesEditor::removeSelected() {
    const int row = table_->currentRow();
    if (row < 0)
        return;
    table_->removeRow(row);
    // After removal Qt moves the current row to a neighbour, if one is left, and the button
    // follows.
    remove_->setEnabled(table_->currentRow() >= 0);
}

// The class is trimmed before it is stored. The combos' data holds bare names, so a "(missing)"
// profile is written back unchanged. A row without a combo gets an empty profile.
ProfileRules ProfileRulesEditor::rules() const {
    ProfileRules rules;
    rules.enabled = enabled_->isChecked();
    rules.otherwise = otherwise_->currentData().toString().toStdString();
    for (int row = 0; row < table_->rowCount(); ++row) {
        const auto* combo = qobject_cast<QComboBox*>(table_->cellWidget(row, kProfileColumn));
        rules.rules.push_back({table_->item(row, kClassColumn)->text().trimmed().toStdString(),
                               combo ? combo->currentData().toString().toStdString() : ""});
    }
    return rules;
}

void ProfileRulesEditor::save() {
    const ProfileRules wanted = rules();
    // Rows the file would leave out are named, so the user can mend them here.
    const ParsedProfileRules back = parseProfileRules(encodeProfileRules(wanted));
    size_t kept = 0; // back holds the rows kept, in order
    for (size_t i = 0; i < wanted.rules.size(); ++i) {
        const ProfileRule& rule = wanted.rules[i];
        // Wanted rows are walked in order against the kept ones. For wanted [a, "", b] and kept
        // [a, b], row 1 matches, and row 2 differs from b and is reported as having no class.
        if (kept < back.rules.rules.size() && back.rules.rules[kept] == rule) {
            ++kept;
            continue;
        }
        const QString windowClass = QString::fromStdString(rule.windowClass);
        bool repeated = false;
        // The repeat check compares with earlier rows only, without case, so the later of two
        // "Firefox" rows is named.
        for (size_t k = 0; k < i; ++k)
            repeated = repeated || QString::fromStdString(wanted.rules[k].windowClass)
                                           .compare(windowClass, Qt::CaseInsensitive) == 0;
        QString why;
        if (windowClass.isEmpty())
            why = tr("Row %1 has no application id or window class.").arg(i + 1);
        else if (repeated)
            why = tr("Row %1 repeats \"%2\".").arg(i + 1).arg(windowClass);
        else
            why = tr("Row %1: the name is too long or holds control characters.").arg(i + 1);
        // The offending row is selected and nothing is saved, so the dialog stays open for the
        // user to mend it.
        table_->setCurrentCell(int(i), kClassColumn);
        messages_.ask(this, windowTitle(), why, QMessageBox::Ok);
        return;
    }
    const ProfileStore::Result result = store_.saveRules(wanted);
    // A store failure is shown and the dialog stays open with the user's edits.
    if (!result.ok) {
        messages_.ask(this, windowTitle(), QString::fromStdString(result.error), QMessageBox::Ok);
        return;
    }
    // saved_ runs before accept closes the dialog, which then deletes itself when ProfileMenus
    // opened it.
    if (saved_)
        saved_();
    accept();
}

} // namespace keylume::ui
