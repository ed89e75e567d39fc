#pragma once
// The window's ways to the profiles: "Profiles..." in the "more" menu opens the chooser, and a
// "Profile" submenu of the tray menu lists the profiles (the active one checked) to switch with
// one click. Both menus read the profiles as they open, so what another program changed shows.
// A switch only changes files; the window takes it through its change watch. The chooser's
// "Automatic switching..." opens the rules editor (ProfileRulesEditor).

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace keylume {
class ProfileStore;
}

namespace keylume::ui {

class IMessageBox;
class INameAsker;
class ProfileChooser;
class ProfileRulesEditor;

class ProfileMenus : public QObject {
    Q_OBJECT
public:
    // Either menu may be null. beforeChange: the window's waiting saves flushed (see
    // ProfileChooser). names: none: QInputDialog.
    ProfileMenus(ProfileStore& store, IMessageBox& messages, QWidget* window, QMenu* moreMenu,
                 QMenu* trayMenu, std::function<void()> beforeChange, INameAsker* names = nullptr);
    ~ProfileMenus() override;

    // Opens (or raises) the chooser.
    ProfileChooser* showChooser();
    // The tray's submenu, filled as it would be when opened.
    QMenu* traySubmenu();
    // Another program switched or changed the profiles: an open chooser reads them again.
    void refresh();
    // What the rules editor is told and tells: what follows the focus and why it cannot be
    // followed (an untranslated line; empty: it can), the application focused before the
    // window, and that the rules were saved. Unset: the window does not follow the focus at all.
    struct AutomaticSwitching {
        QString desktop;
        std::function<QString()> unavailable;
        std::function<QString()> lastApplication;
        std::function<void()> rulesSaved;
    };
    void setAutomaticSwitching(AutomaticSwitching access) { automatic_ = std::move(access); }
    // Opens (or raises) the rules editor, over the chooser when it is shown.
    ProfileRulesEditor* showRulesEditor();

    // After a factory restore: when other profiles exist, says that they were kept.
    void factoryRestored();

private:
    void fillTraySubmenu();
    void retranslate();
    void use(const QString& name);

    ProfileStore& store_;
    IMessageBox& messages_;
    QWidget* window_;
    std::function<void()> beforeChange_;
    std::unique_ptr<INameAsker> ownNames_;
    INameAsker* names_;
    QAction* chooserItem_ = nullptr;
    QMenu* traySubmenu_ = nullptr;
    ProfileChooser* chooser_ = nullptr;
    AutomaticSwitching automatic_;
    QPointer<ProfileRulesEditor> rulesEditor_;
};

} // namespace keylume::ui
