/*
 * Adds the profile entries to the window's "more" and tray menus and owns the chooser and rules
 * editor that open from them. Both dialogs are built on first use. The chooser is kept for the
 * window's life, while the rules editor deletes itself on close and is built again next time.
 * Titles are retranslated each time a menu opens, and the tray submenu is refilled from the store
 * as it opens, so profile changes made elsewhere show. A switch from the tray goes through use():
 * beforeChange_, then the store, then any error shown.
 */
#include "ui/main/ProfileMenus.h"

#include "app/FactoryRestore.h"
#include "app/ProfileStore.h"
#include "ui/main/ProfileChooser.h"
#include "ui/main/ProfileRulesEditor.h"
#include "ui/toolkit/MessageBox.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace keylume::ui {

// The parent window owns this object. When no asker is passed, ownNames_ holds a QtNameAsker that
// lives as long as this object.
ProfileMenus::ProfileMenus(ProfileStore& store, IMessageBox& messages, QWidget* window,
                           QMenu* moreMenu, QMenu* trayMenu, std::function<void()> beforeChange,
                           INameAsker* names)
    : QObject(window), store_(store), messages_(messages), window_(window),
      beforeChange_(std::move(beforeChange)) {
    if (!names)
        ownNames_ = std::make_unique<QtNameAsker>();
    names_ = names ? names : ownNames_.get();
    if (moreMenu) {
        // value(0) gives null for an empty menu, and inserting before null appends, so
        // "Profiles..." becomes the first entry either way.
        QAction* first = moreMenu->actions().value(0);
        chooserItem_ = new QAction(moreMenu);
        chooserItem_->setObjectName("menu_profiles");
        moreMenu->insertAction(first, chooserItem_);
        connect(chooserItem_, &QAction::triggered, this, [this] { showChooser(); });
        connect(moreMenu, &QMenu::aboutToShow, this, [this] { retranslate(); });
    }
    if (trayMenu) {
        traySubmenu_ = new QMenu(trayMenu);
        traySubmenu_->setObjectName("menu_tray_profiles");
        QAction* first = trayMenu->actions().value(0);
        trayMenu->insertMenu(first, traySubmenu_);
        // The separator is added only when there are tray entries below the submenu.
        if (first)
            trayMenu->insertSeparator(first);
        connect(trayMenu, &QMenu::aboutToShow, this, [this] { retranslate(); });
        connect(traySubmenu_, &QMenu::aboutToShow, this, [this] { fillTraySubmenu(); });
        fillTraySubmenu();
    }
    retranslate();
}

ProfileMenus::~ProfileMenus() = default;

void ProfileMenus::retranslate() {
    if (chooserItem_)
        chooserItem_->setText(tr("Profiles..."));
    if (traySubmenu_)
        traySubmenu_->setTitle(tr("Profile"));
}

ProfileChooser* ProfileMenus::showChooser() {
    if (!chooser_) {
        // The chooser is parented to the window and shares beforeChange_, so its switches flush
        // waiting saves as tray switches do. Its profilesChanged refills the tray submenu.
        chooser_ = new ProfileChooser(store_, messages_, *names_, beforeChange_, window_);
        chooser_->setWindowFlag(Qt::Dialog);
        connect(chooser_, &ProfileChooser::profilesChanged, this, [this] { fillTraySubmenu(); });
        connect(chooser_, &ProfileChooser::rulesRequested, this, [this] { showRulesEditor(); });
    }
    chooser_->refresh();
    chooser_->show();
    chooser_->raise();
    chooser_->activateWindow();
    return chooser_;
}

ProfileRulesEditor* ProfileMenus::showRulesEditor() {
    if (!rulesEditor_) {
        // The owner is chosen only when the editor is built. A later call while it is open just
        // raises it.
        QWidget* owner =
            chooser_ && chooser_->isVisible() ? static_cast<QWidget*>(chooser_) : window_;
        // Without an unavailable function, this fixed line makes the editor report that the focus
        // cannot be followed and disable its checkbox. An empty string from the function means the
        // focus can be followed.
        FocusFollowing focus{automatic_.desktop,
                             automatic_.unavailable
                                 ? automatic_.unavailable()
                                 : "This window was started without following the focus."};
        rulesEditor_ = new ProfileRulesEditor(
            store_, messages_, std::move(focus),
            automatic_.lastApplication ? automatic_.lastApplication() : QString(),
            automatic_.rulesSaved, owner);
        rulesEditor_->setWindowFlag(Qt::Dialog);
        // With delete-on-close, the QPointer becomes null once the editor closes, so the next call
        // builds a new one that reads the rules and the last application again.
        rulesEditor_->setAttribute(Qt::WA_DeleteOnClose);
        rulesEditor_->open();
    }
    rulesEditor_->raise();
    rulesEditor_->activateWindow();
    return rulesEditor_;
}

QMenu* ProfileMenus::traySubmenu() {
    fillTraySubmenu();
    return traySubmenu_;
}

// A hidden chooser is left alone: showChooser refreshes it before showing it again.
void ProfileMenus::refresh() {
    if (chooser_ && chooser_->isVisible())
        chooser_->refresh();
}

void ProfileMenus::factoryRestored() {
    // With one profile or none, there is nothing to report.
    if (store_.list().size() < 2)
        return; // nothing else to keep: the restore's own message says it all
    messages_.ask(window_, tr("Profiles"),
                  tr(kRestoreKeepsProfiles).arg(QString::fromStdString(store_.active())),
                  QMessageBox::Ok);
}

void ProfileMenus::fillTraySubmenu() {
    if (!traySubmenu_)
        return;
    traySubmenu_->clear();
    // The action group makes the check marks exclusive. Each item captures its profile name by
    // value, so it switches to that profile whatever the list holds later.
    auto* group = new QActionGroup(traySubmenu_);
    for (const auto& entry : store_.list()) {
        const QString name = QString::fromStdString(entry.name);
        QAction* item = traySubmenu_->addAction(name);
        item->setCheckable(true);
        item->setChecked(entry.active);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, name] { use(name); });
    }
}

// This has the same order as the chooser: waiting saves first, then the switch. A failure is
// reported against the window.
void ProfileMenus::use(const QString& name) {
    if (beforeChange_)
        beforeChange_();
    const ProfileStore::Result result = store_.use(name.toStdString());
    if (!result.ok)
        messages_.ask(window_, tr("Profiles"), QString::fromStdString(result.error),
                      QMessageBox::Ok);
    refresh(); // the tray submenu is filled again as it next opens
}

} // namespace keylume::ui
