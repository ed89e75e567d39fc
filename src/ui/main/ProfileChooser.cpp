/*
 * Lets the user pick, create, copy, rename and delete profiles, each action going through the
 * profile store and ending in done(). Names come from an INameAsker; the chooser's own askName
 * re-asks until profileNameProblem finds nothing or the user cancels. Every action that changes
 * the store runs beforeChange_ first, except rename, and done() then re-reads the list, shows any
 * error and emits profilesChanged only on success. The list keeps each profile's bare name in
 * Qt::UserRole, so the "(active)" mark in the visible text never reaches the store. QtNameAsker is
 * the real asker: a QInputDialog with plain buttons and a field wide enough for its caption.
 */
#include "ui/main/ProfileChooser.h"

#include "app/ProfileName.h"
#include "app/ProfileStore.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/ModalRuns.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace keylume::ui {

std::optional<QString> QtNameAsker::askName(QWidget* owner, const QString& caption,
                                            const QString& label, const QString& initial) {
    QInputDialog dialog(owner);
    dialog.setObjectName("ProfileName");
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    dialog.sizeHint(); // makes the dialog's buttons and field
    // The style's stock icons on OK and Cancel clash with the theme, as on the message boxes.
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        button->setIcon(QIcon());
    // Wide enough for the caption, which the window's frame would otherwise cut off (the
    // dialog's layout sets its minimum from the field's).
    const int captionWidth = dialog.fontMetrics().horizontalAdvance(caption) + 160;
    // The 160 pixels leave room for the frame's buttons: a caption 200 pixels wide asks for a
    // field at least 360 wide. A larger minimum of the field's own is kept. With no field found,
    // nothing is widened.
    if (auto* field = dialog.findChild<QLineEdit*>())
        field->setMinimumWidth(qMax(field->minimumWidth(), captionWidth));
    // Any end but OK, closing the window included, counts as a cancel. The text comes back
    // untrimmed and unchecked, and ProfileChooser::askName checks it.
    if (runModally(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

namespace {

// The buttons start without text: retranslate sets it, so it follows language changes. Their
// object names let tests find them.
QPushButton* button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    return b;
}

} // namespace

// The store, message box and name asker are held by reference and must outlive the dialog.
ProfileChooser::ProfileChooser(ProfileStore& store, IMessageBox& messages, INameAsker& names,
                               std::function<void()> beforeChange, QWidget* parent)
    : QDialog(parent), store_(store), messages_(messages), names_(names),
      beforeChange_(std::move(beforeChange)) {
    setObjectName("ProfileChooser");
    list_ = new QListWidget(this);
    list_->setObjectName("list_profiles");
    use_ = button(this, "btn_profile_use");
    new_ = button(this, "btn_profile_new");
    duplicate_ = button(this, "btn_profile_duplicate");
    rename_ = button(this, "btn_profile_rename");
    delete_ = button(this, "btn_profile_delete");
    rules_ = button(this, "btn_profile_rules");
    close_ = button(this, "btn_profile_close");

    // The five buttons acting on the selection come first. The spacing sets "Automatic
    // switching..." apart, and the stretch pushes Close to the bottom.
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {use_, new_, duplicate_, rename_, delete_})
        buttons->addWidget(b);
    buttons->addSpacing(12);
    buttons->addWidget(rules_);
    buttons->addStretch();
    buttons->addWidget(close_);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(list_, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { useSelected(); });
    connect(use_, &QPushButton::clicked, this, [this] { useSelected(); });
    connect(new_, &QPushButton::clicked, this, [this] { newFromCurrent(); });
    connect(duplicate_, &QPushButton::clicked, this, [this] { duplicateSelected(); });
    connect(rename_, &QPushButton::clicked, this, [this] { renameSelected(); });
    connect(delete_, &QPushButton::clicked, this, [this] { deleteSelected(); });
    // The chooser only forwards the click. ProfileMenus opens the editor.
    connect(rules_, &QPushButton::clicked, this, &ProfileChooser::rulesRequested);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    retranslate();
    refresh();
}

void ProfileChooser::changeEvent(QEvent* event) {
    // A language switch re-runs retranslate, which also rebuilds the list, so the "(active)" marks
    // change language with the buttons.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void ProfileChooser::retranslate() {
    setWindowTitle(tr("Profiles"));
    use_->setText(tr("Use"));
    new_->setText(tr("New from current..."));
    duplicate_->setText(tr("Duplicate..."));
    rename_->setText(tr("Rename..."));
    delete_->setText(tr("Delete"));
    rules_->setText(tr("Automatic switching..."));
    close_->setText(tr("Close"));
    refresh(); // the active profile's mark
}

// The list is built anew from the store. The selection is kept by bare name, and when nothing was
// selected, as on the first fill, the active profile is selected. For example, with "Work" active
// and nothing selected, "Work" becomes current.
void ProfileChooser::refresh() {
    const QString selected = selectedName();
    list_->clear();
    for (const auto& entry : store_.list()) {
        const QString name = QString::fromStdString(entry.name);
        auto* item = new QListWidgetItem(entry.active ? tr("%1 (active)").arg(name) : name, list_);
        item->setData(Qt::UserRole, name);
        QFont font = item->font();
        font.setBold(entry.active);
        item->setFont(font);
        if (name == selected || (selected.isEmpty() && entry.active))
            list_->setCurrentItem(item);
    }
    updateButtons();
}

QString ProfileChooser::selectedName() const {
    const QListWidgetItem* item = list_->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// For example, when the default profile is both selected and active, only Duplicate stays enabled.
// When nothing is selected, all four are off.
void ProfileChooser::updateButtons() {
    const QString name = selectedName();
    const bool isDefault = name == QLatin1String(kDefaultProfile);
    const bool isActive = name == QString::fromStdString(store_.active());
    use_->setEnabled(!name.isEmpty() && !isActive);
    duplicate_->setEnabled(!name.isEmpty());
    rename_->setEnabled(!name.isEmpty() && !isDefault);
    delete_->setEnabled(!name.isEmpty() && !isDefault && !isActive);
}

// Refreshing comes first, so the list matches the store after both success and failure. The
// store's error text is shown as it is, with one OK button.
template <class Result> bool ProfileChooser::done(const Result& result) {
    refresh();
    if (!result.ok) {
        messages_.ask(this, tr("Profiles"), QString::fromStdString(result.error), QMessageBox::Ok);
        return false;
    }
    emit profilesChanged();
    return true;
}

// A name checked before it goes to the store, so the user can correct it in place.
std::optional<std::string> ProfileChooser::askName(const QString& caption, const QString& initial) {
    QString text = initial;
    // A rejected name reopens the asker with the rejected text, not the first suggestion, so the
    // user edits what they typed. Only a name with no problem, or a cancel, leaves the loop.
    for (;;) {
        auto answer = names_.askName(this, caption, tr("Profile name:"), text);
        if (!answer)
            return std::nullopt;
        text = *answer;
        const std::string name = text.toStdString();
        const std::string problem = profileNameProblem(name);
        if (problem.empty())
            return name;
        messages_.ask(this, caption, QString::fromStdString(problem), QMessageBox::Ok);
    }
}

// beforeChange_ runs before the store switches, so the window's waiting saves land in the profile
// being left.
void ProfileChooser::useSelected() {
    const QString name = selectedName();
    if (name.isEmpty() || name == QString::fromStdString(store_.active()))
        return;
    if (beforeChange_)
        beforeChange_();
    done(store_.use(name.toStdString()));
}

void ProfileChooser::newFromCurrent() {
    auto name = askName(tr("New profile from the current settings"), {});
    if (!name)
        return;
    if (beforeChange_)
        beforeChange_();
    if (done(store_.create(*name)))
        refresh();
}

void ProfileChooser::duplicateSelected() {
    const QString from = selectedName();
    if (from.isEmpty())
        return;
    // The suggestion is "<name> copy", for example "Work copy".
    auto name = askName(tr("Duplicate profile"), tr("%1 copy").arg(from));
    if (!name)
        return;
    if (beforeChange_)
        beforeChange_();
    done(store_.duplicate(from.toStdString(), *name));
}

void ProfileChooser::renameSelected() {
    const QString from = selectedName();
    if (from.isEmpty() || from == QLatin1String(kDefaultProfile))
        return;
    auto name = askName(tr("Rename profile"), from);
    // An unchanged name makes no store call at all.
    if (!name || *name == from.toStdString())
        return;
    if (done(store_.rename(from.toStdString(), *name))) {
        // refresh kept the selection by the old name, which no longer exists, so the renamed row
        // is selected here by its new name.
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->data(Qt::UserRole).toString() == QString::fromStdString(*name))
                list_->setCurrentRow(i);
    }
}

// Only the default profile is refused here. The active one is kept out only through the disabled
// Delete button.
void ProfileChooser::deleteSelected() {
    const QString name = selectedName();
    if (name.isEmpty() || name == QLatin1String(kDefaultProfile))
        return;
    if (messages_.ask(this, tr("Delete profile"),
                      tr("Delete the profile \"%1\" and its settings?").arg(name),
                      QMessageBox::Ok | QMessageBox::Cancel,
                      QMessageBox::Cancel) != QMessageBox::Ok) // Enter keeps the profile
        return;
    done(store_.remove(name.toStdString()));
}

} // namespace keylume::ui
